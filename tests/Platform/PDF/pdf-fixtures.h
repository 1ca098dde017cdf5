#pragma once

#include "Platform/PDF/pdf-document.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace pdftest {

// The bytes of tests/fixtures/pdf/<name> (made by make-fixtures.py there).
QByteArray fixtureBytes(const QString &name);
// The fixture read as a document; fails the calling test when it cannot be read.
std::unique_ptr<platform::PDFDocument> openFixture(const QString &name);

} // namespace pdftest
