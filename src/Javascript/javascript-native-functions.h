#pragma once

#include "Platform/Script/js-value.h"

#include <QList>
#include <QString>
#include <utility>

// Native helpers that the recognition scripts call through the engine's bridge, where native
// code reads more safely or already knows the job. Each is a (global name, function) pair for
// JavascriptApi::setNativeFunction; every one answers null for arguments of the wrong kind
// and never throws.
using JavascriptNativeFunctions = QList<std::pair<QString, platform::JSNativeFunction>>;

// The feature script's helpers, over the native recognisers:
// - nativeFindDates(text, monthFirst) → [{location, length, day}] with `day` the day number;
// - nativeFindIbans(text) → [{location, length, iban}], checksum-valid IBANs only;
// - nativeValidateIban(text) → Boolean.
// Locations and lengths count UTF-16 code units, as script strings do.
JavascriptNativeFunctions recogniserFunctions();

// The e-invoice script's helpers. Each reads the bytes of a data object by its identifier in
// the byte-data registry, so large inputs never cross the bridge as text:
// - nativeInvoiceXml(id) → {root, syntax, form, name} or {error}: the invoice XML of an XML
//   file (form "xml") or attached to a PDF (form "pdf", name the attachment's), as a tree of
//   {name, ns, attributes, text, children} (xml-tree-reader.h). A syntax is known by its root
//   element's name and namespace together ("CII", "CII-1p0", "UBL"); XML of any other root is
//   refused as no e-invoice, and a PDF whose attachments hold none answers {none}. Sizes are
//   limited, see the .cpp;
// - nativeTextPdf(pages) → base64 text of a PDF drawn from [{lines: [{x, y, size, text}]}]
//   (text-pdf-writer.h), or {error}.
JavascriptNativeFunctions eInvoiceFunctions();
