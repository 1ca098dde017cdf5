/*
 * Turns a row kind into a ready field controller. vqMakeInfoField searches a constant table that
 * pairs kinds with function pointers, and each pointer is an instantiation of the make template
 * for one field class. A new row needs a class that can be constructed from the library alone, and
 * an entry in the table.
 */
#include "SidebarRight/Props/Views/info-field-factory.h"

#include "SidebarRight/Bank/Views/qk-info-bank.h"
#include "SidebarRight/Props/Views/info-date.h"
#include "SidebarRight/Props/Views/info-payment.h"
#include "SidebarRight/Props/Views/info-reference.h"
#include "SidebarRight/Props/Views/qk-info-contact.h"
#include "SidebarRight/Props/Views/qk-info-debug.h"
#include "SidebarRight/Props/Views/qk-info-gross.h"
#include "SidebarRight/Props/Views/qk-info-id.h"
#include "SidebarRight/Props/Views/qk-info-in-out-doc.h"
#include "SidebarRight/Props/Views/qk-info-notes.h"
#include "SidebarRight/Props/Views/qk-info-tags.h"
#include "SidebarRight/Props/Views/qk-info-tax-values.h"
#include "SidebarRight/Props/Views/qk-info-title.h"

namespace {

template<class Field>
VqViewControllerBase *make(const std::shared_ptr<QKFolvaraLibrary> &library)
{
    // didFinishInit runs on the complete object, when virtual calls already reach Field's
    // overrides; from a base constructor they would not. The raw pointer goes to the caller.
    auto *field = new Field(library);
    field->didFinishInit();
    return field;
}

struct InfoFieldMaker
{
    // The instantiations share one signature because they return the base type, which lets
    // different classes sit in one table.
    InfoFieldKind kind;
    VqViewControllerBase *(*make)(const std::shared_ptr<QKFolvaraLibrary> &);
};

// One row per field class; kinds without a row are not shown.
const InfoFieldMaker makers[] = {
    {InfoFieldKind::inOutDoc, make<QKInfoInOutDoc>},
    {InfoFieldKind::reference, make<InfoReference>},
    {InfoFieldKind::title, make<QKInfoTitle>},
    {InfoFieldKind::date, make<InfoDate>},
    {InfoFieldKind::gross, make<QKInfoGross>},
    {InfoFieldKind::taxValues, make<QKInfoTaxValues>},
    {InfoFieldKind::contact, make<QKInfoContact>},
    {InfoFieldKind::category, make<QKInfoCategory>},
    {InfoFieldKind::tags, make<QKInfoTags>},
    {InfoFieldKind::notes, make<QKInfoNotes>},
    {InfoFieldKind::payment, make<InfoPayment>},
    {InfoFieldKind::bank, make<QKInfoBank>},
    {InfoFieldKind::id, make<QKInfoID>},
    {InfoFieldKind::debug, make<QKInfoDebug>},
};

} // namespace

VqViewControllerBase *vqMakeInfoField(InfoFieldKind kind,
                                      const std::shared_ptr<QKFolvaraLibrary> &library)
{
    // The first match wins, so a second row for the same kind would never be reached.
    for (const InfoFieldMaker &maker : makers) {
        if (maker.kind == kind)
            return maker.make(library);
    }
    return nullptr;
}
