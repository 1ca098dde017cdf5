/*
 * Holds the first-generation data model as a fixed table of entities, with their attributes,
 * relations and base entities, and answers questions about it by name. The table is built once,
 * when the shared model is first asked for, and is only read afterwards. An entity lists just what
 * it adds to its base, so lookups of attributes and relations climb the chain of bases until they
 * find a match. Unknown names lead to a null pointer or false, not to an error.
 */
#include "Database/Create/first-generation-model.h"

#include <QStringList>

namespace {

using Type = FirstGenerationType;
using Kind = FirstGenerationRelation::Kind;

// Attributes of one type, from a list of names.
std::vector<FirstGenerationAttribute> typed(Type type, const QStringList &names)
{
    // Lets the table below name a type once for a whole group of attributes. The order of the
    // names is kept.
    std::vector<FirstGenerationAttribute> attributes;
    for (const QString &name : names)
        attributes.push_back({name, type});
    return attributes;
}

std::vector<FirstGenerationAttribute>
join(std::initializer_list<std::vector<FirstGenerationAttribute>> parts)
{
    // An entity with attributes of several types has one typed list for each, and these are
    // appended here in the order given. Nothing is sorted or checked for repeated names, so a name
    // must be listed once per entity.
    std::vector<FirstGenerationAttribute> all;
    // The elements of an initializer list are const, so the attributes are copied, not moved. This
    // happens only while the model is built.
    for (const auto &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The table behind the model. Names are plain strings and are not checked when it is built: a
// misspelled base ends the climb early, and a misspelled attribute is simply not found. When a
// relation is added or renamed, both entities need the change, because each relation here is
// listed from both sides. DocumentEntity "category", for example, names "documents" as its
// inverse, and CategoryEntity "documents" names "category".
std::vector<FirstGenerationEntity> modelEntities()
{
    // This entity is the base of nearly all the others and also the target of the workspace's
    // "entities" relation, so its name is kept in one place.
    const QString related = QStringLiteral("WorkspaceRelatedEntity");
    // Each entry gives the entity's name, its base, its own attributes and its own relations. Each
    // relation gives its name, its kind, the target entity and the name of the relation that leads
    // back. BaseEntity has an empty base and ends the climb. WorkspaceEntity derives from it
    // directly, and the remaining entities derive from WorkspaceRelatedEntity, which adds the
    // "workspace" relation. Relation names do not always show the kind: TagEntity "document" is
    // to-many, so tags and documents are linked many to many. Yes-or-no values such as "archived"
    // or "credit" are listed as numbers.
    return {
        {QStringLiteral("BaseEntity"),
         {},
         join({typed(Type::number, {QStringLiteral("archived")}),
               typed(Type::data, {QStringLiteral("color"), QStringLiteral("keyValueData")}),
               typed(Type::date, {QStringLiteral("dateCreated"), QStringLiteral("dateUpdated")}),
               typed(Type::integer64, {QStringLiteral("index")}),
               typed(Type::text,
                     {QStringLiteral("deviceUID"), QStringLiteral("name"), QStringLiteral("notes"),
                      QStringLiteral("title"), QStringLiteral("type"), QStringLiteral("uid")})}),
         {}},
        {QStringLiteral("WorkspaceEntity"),
         QStringLiteral("BaseEntity"),
         typed(Type::text, {QStringLiteral("countryCode"), QStringLiteral("currencyCode")}),
         {{QStringLiteral("entities"), Kind::toMany, related, QStringLiteral("workspace")},
          {QStringLiteral("me"), Kind::toOne, QStringLiteral("ContactEntity"),
           QStringLiteral("me")}}},
        {related,
         QStringLiteral("BaseEntity"),
         {},
         {{QStringLiteral("workspace"), Kind::toOne, QStringLiteral("WorkspaceEntity"),
           QStringLiteral("entities")}}},
        {QStringLiteral("BankEntity"),
         related,
         join({typed(Type::text,
                     {QStringLiteral("account"), QStringLiteral("bic"), QStringLiteral("bnc"),
                      QStringLiteral("countryCode"), QStringLiteral("email"),
                      QStringLiteral("iban")}),
               typed(Type::number, {QStringLiteral("paymentCounter")})}),
         {{QStringLiteral("contact"), Kind::toOne, QStringLiteral("ContactEntity"),
           QStringLiteral("contactBank")},
          {QStringLiteral("documents"), Kind::toMany, QStringLiteral("DocumentEntity"),
           QStringLiteral("banks")},
          {QStringLiteral("payments"), Kind::toMany, QStringLiteral("PaymentEntity"),
           QStringLiteral("bank")},
          {QStringLiteral("sender"), Kind::toOne, QStringLiteral("SenderEntity"),
           QStringLiteral("bank")}}},
        {QStringLiteral("CategoryEntity"),
         related,
         join({typed(Type::decimal,
                     {QStringLiteral("budget"), QStringLiteral("budgetMax"),
                      QStringLiteral("budgetMin")}),
               typed(Type::text, {QStringLiteral("reference")}),
               typed(Type::number, {QStringLiteral("sortIndex")})}),
         {{QStringLiteral("children"), Kind::orderedToMany, QStringLiteral("CategoryEntity"),
           QStringLiteral("parent")},
          {QStringLiteral("documents"), Kind::toMany, QStringLiteral("DocumentEntity"),
           QStringLiteral("category")},
          {QStringLiteral("parent"), Kind::toOne, QStringLiteral("CategoryEntity"),
           QStringLiteral("children")},
          {QStringLiteral("transactions"), Kind::toMany, QStringLiteral("TransactionEntity"),
           QStringLiteral("category")}}},
        {QStringLiteral("ContactEntity"),
         related,
         join({typed(Type::text,
                     {QStringLiteral("address"), QStringLiteral("city"),
                      QStringLiteral("countryCode"), QStringLiteral("email"), QStringLiteral("fax"),
                      QStringLiteral("firstName"), QStringLiteral("lastName"),
                      QStringLiteral("organisation"), QStringLiteral("phone"),
                      QStringLiteral("state"), QStringLiteral("website"), QStringLiteral("zip")}),
               typed(Type::number, {QStringLiteral("geoLat"), QStringLiteral("geoLon")})}),
         {{QStringLiteral("contactBank"), Kind::toOne, QStringLiteral("BankEntity"),
           QStringLiteral("contact")},
          {QStringLiteral("me"), Kind::toOne, QStringLiteral("WorkspaceEntity"),
           QStringLiteral("me")},
          {QStringLiteral("sender"), Kind::toOne, QStringLiteral("SenderEntity"),
           QStringLiteral("contact")}}},
        {QStringLiteral("DocumentEntity"),
         related,
         join(
             {typed(Type::decimal,
                    {QStringLiteral("amount"), QStringLiteral("deductible"),
                     QStringLiteral("exchangeRate"), QStringLiteral("gross"), QStringLiteral("net"),
                     QStringLiteral("otherAmount"), QStringLiteral("tax"), QStringLiteral("tip")}),
              typed(Type::number,
                    {QStringLiteral("busy"), QStringLiteral("confirmed"), QStringLiteral("credit"),
                     QStringLiteral("inbox"), QStringLiteral("ocr"), QStringLiteral("payed"),
                     QStringLiteral("printed"), QStringLiteral("repeating"),
                     QStringLiteral("rotation"), QStringLiteral("sent"),
                     QStringLiteral("statusCode")}),
              typed(Type::date,
                    {QStringLiteral("date"), QStringLiteral("dueDate"), QStringLiteral("endDate"),
                     QStringLiteral("exchangeRateDate"), QStringLiteral("importGroupDate"),
                     QStringLiteral("paymentDate"), QStringLiteral("startDate")}),
              typed(Type::data, {QStringLiteral("repeatingInfo")}),
              typed(Type::text,
                    {QStringLiteral("author"),           QStringLiteral("content"),
                     QStringLiteral("countryCode"),      QStringLiteral("countryString"),
                     QStringLiteral("currencyCode"),     QStringLiteral("errorMessage"),
                     QStringLiteral("filePath"),         QStringLiteral("invoiceNumber"),
                     QStringLiteral("languageCode"),     QStringLiteral("metaData"),
                     QStringLiteral("originalFilePath"), QStringLiteral("recognizedFeatures"),
                     QStringLiteral("reference"),        QStringLiteral("sourceType"),
                     QStringLiteral("statusMessage"),    QStringLiteral("tagsString"),
                     QStringLiteral("taxIdent"),         QStringLiteral("urlString"),
                     QStringLiteral("vatIdent"),         QStringLiteral("voucherNumber")})}),
         {{QStringLiteral("banks"), Kind::toMany, QStringLiteral("BankEntity"),
           QStringLiteral("documents")},
          {QStringLiteral("category"), Kind::toOne, QStringLiteral("CategoryEntity"),
           QStringLiteral("documents")},
          {QStringLiteral("documentFile"), Kind::toOne, QStringLiteral("FileEntity"),
           QStringLiteral("document")},
          {QStringLiteral("documentType"), Kind::toOne, QStringLiteral("DocumentTypeEntity"),
           QStringLiteral("documents")},
          {QStringLiteral("originalFile"), Kind::toOne, QStringLiteral("FileEntity"),
           QStringLiteral("original")},
          {QStringLiteral("payments"), Kind::toMany, QStringLiteral("PaymentEntity"),
           QStringLiteral("document")},
          {QStringLiteral("sender"), Kind::toOne, QStringLiteral("SenderEntity"),
           QStringLiteral("documents")},
          {QStringLiteral("source"), Kind::toOne, QStringLiteral("SourceEntity"),
           QStringLiteral("documents")},
          {QStringLiteral("tags"), Kind::toMany, QStringLiteral("TagEntity"),
           QStringLiteral("document")},
          {QStringLiteral("taxValues"), Kind::toMany, QStringLiteral("TaxValueEntity"),
           QStringLiteral("document")},
          {QStringLiteral("transactions"), Kind::toMany, QStringLiteral("TransactionEntity"),
           QStringLiteral("document")}}},
        {QStringLiteral("DocumentTypeEntity"),
         related,
         typed(Type::text, {QStringLiteral("mode")}),
         {{QStringLiteral("documents"), Kind::toMany, QStringLiteral("DocumentEntity"),
           QStringLiteral("documentType")}}},
        {QStringLiteral("FileEntity"),
         related,
         {},
         {{QStringLiteral("document"), Kind::toOne, QStringLiteral("DocumentEntity"),
           QStringLiteral("documentFile")},
          {QStringLiteral("original"), Kind::toOne, QStringLiteral("DocumentEntity"),
           QStringLiteral("originalFile")},
          {QStringLiteral("references"), Kind::toMany, QStringLiteral("FileReferenceEntity"),
           QStringLiteral("file")},
          {QStringLiteral("storage"), Kind::toOne, QStringLiteral("FileStorageEntity"),
           QStringLiteral("file")}}},
        {QStringLiteral("FileReferenceEntity"),
         related,
         join({typed(Type::data, {QStringLiteral("bookmark")}),
               typed(Type::text,
                     {QStringLiteral("md5"), QStringLiteral("path"), QStringLiteral("uti")}),
               typed(Type::number, {QStringLiteral("size")})}),
         {{QStringLiteral("file"), Kind::toOne, QStringLiteral("FileEntity"),
           QStringLiteral("references")}}},
        {QStringLiteral("FileStorageEntity"),
         related,
         join({typed(Type::data, {QStringLiteral("data")}),
               typed(Type::text,
                     {QStringLiteral("extension"), QStringLiteral("md5"), QStringLiteral("uti")}),
               typed(Type::number, {QStringLiteral("size")})}),
         {{QStringLiteral("file"), Kind::toOne, QStringLiteral("FileEntity"),
           QStringLiteral("storage")}}},
        {QStringLiteral("PaymentEntity"),
         related,
         typed(Type::text, {QStringLiteral("account")}),
         {{QStringLiteral("bank"), Kind::toOne, QStringLiteral("BankEntity"),
           QStringLiteral("payments")},
          {QStringLiteral("document"), Kind::toOne, QStringLiteral("DocumentEntity"),
           QStringLiteral("payments")},
          {QStringLiteral("sender"), Kind::toOne, QStringLiteral("SenderEntity"),
           QStringLiteral("payment")}}},
        {QStringLiteral("SenderEntity"),
         related,
         join({typed(Type::text,
                     {QStringLiteral("ceo"), QStringLiteral("company"),
                      QStringLiteral("countryCode"), QStringLiteral("countryString"),
                      QStringLiteral("currency"), QStringLiteral("email"),
                      QStringLiteral("faxNumber"), QStringLiteral("firstName"),
                      QStringLiteral("iban"), QStringLiteral("language"), QStringLiteral("mobile"),
                      QStringLiteral("phone"), QStringLiteral("taxIdent"),
                      QStringLiteral("tradeIdent"), QStringLiteral("vatIdent"),
                      QStringLiteral("website"), QStringLiteral("zip")}),
               typed(Type::number, {QStringLiteral("geoLat"), QStringLiteral("geoLon")}),
               typed(Type::data, {QStringLiteral("logoData")})}),
         {{QStringLiteral("bank"), Kind::toOne, QStringLiteral("BankEntity"),
           QStringLiteral("sender")},
          {QStringLiteral("contact"), Kind::toOne, QStringLiteral("ContactEntity"),
           QStringLiteral("sender")},
          {QStringLiteral("documents"), Kind::toMany, QStringLiteral("DocumentEntity"),
           QStringLiteral("sender")},
          {QStringLiteral("payment"), Kind::toOne, QStringLiteral("PaymentEntity"),
           QStringLiteral("sender")}}},
        {QStringLiteral("SourceEntity"),
         related,
         join({typed(Type::number,
                     {QStringLiteral("active"), QStringLiteral("mode"),
                      QStringLiteral("unreadCount")}),
               typed(Type::text,
                     {QStringLiteral("folderPath"), QStringLiteral("pattern"),
                      QStringLiteral("syncError")}),
               typed(Type::date, {QStringLiteral("syncDate")})}),
         {{QStringLiteral("documents"), Kind::toMany, QStringLiteral("DocumentEntity"),
           QStringLiteral("source")}}},
        {QStringLiteral("TagEntity"),
         related,
         {},
         {{QStringLiteral("document"), Kind::toMany, QStringLiteral("DocumentEntity"),
           QStringLiteral("tags")}}},
        {QStringLiteral("TaxRateEntity"),
         related,
         join({typed(Type::number, {QStringLiteral("apply")}),
               typed(Type::decimal, {QStringLiteral("taxPercent")})}),
         {{QStringLiteral("taxValues"), Kind::toMany, QStringLiteral("TaxValueEntity"),
           QStringLiteral("taxRate")}}},
        {QStringLiteral("TaxValueEntity"),
         related,
         join({typed(Type::decimal, {QStringLiteral("amount"), QStringLiteral("percent")}),
               typed(Type::text, {QStringLiteral("currencyCode")})}),
         {{QStringLiteral("document"), Kind::toOne, QStringLiteral("DocumentEntity"),
           QStringLiteral("taxValues")},
          {QStringLiteral("taxRate"), Kind::toOne, QStringLiteral("TaxRateEntity"),
           QStringLiteral("taxValues")}}},
        {QStringLiteral("TransactionEntity"),
         related,
         join({typed(Type::date,
                     {QStringLiteral("date"), QStringLiteral("endDate"),
                      QStringLiteral("startDate")}),
               typed(Type::decimal,
                     {QStringLiteral("deductible"), QStringLiteral("gross"), QStringLiteral("net"),
                      QStringLiteral("taxAmount"), QStringLiteral("taxRate")})}),
         {{QStringLiteral("category"), Kind::toOne, QStringLiteral("CategoryEntity"),
           QStringLiteral("transactions")},
          {QStringLiteral("document"), Kind::toOne, QStringLiteral("DocumentEntity"),
           QStringLiteral("transactions")}}},
    };
}

} // namespace

// Gives access to the one model that the whole program shares. Pointers handed out by the lookups
// point into its table, so they stay good as long as this object lives, which is until program
// exit.
const FirstGenerationModel &FirstGenerationModel::shared()
{
    // Built on the first call, and C++ guards that build against concurrent callers. Being const,
    // the model can then be read without a lock.
    static const FirstGenerationModel model;
    return model;
}

// The table is filled completely during construction, so no lookup can meet a half-built model.
FirstGenerationModel::FirstGenerationModel() : m_entities(modelEntities()) { }

// Finds the entity with exactly this name, compared with regard to case. The result points into
// the table and must not be deleted; it is null for a name that the model does not have. The
// lookups below use it for their starting entity and for each base they climb to.
const FirstGenerationEntity *FirstGenerationModel::entity(const QString &name) const
{
    // The loop variable has to be a reference: the address returned below would otherwise be that
    // of a copy that is gone after the loop step.
    for (const auto &entity : m_entities) {
        if (entity.name == name)
            return &entity;
    }
    return nullptr;
}

// Tells whether an entity is the given ancestor or derives from it, directly or through other
// entities. An entity counts as a kind of itself. "TagEntity" is a kind of "BaseEntity" by way of
// "WorkspaceRelatedEntity", but "WorkspaceEntity" is not a kind of "WorkspaceRelatedEntity", as it
// derives from "BaseEntity" directly.
bool FirstGenerationModel::isKindOf(const QString &name, const QString &ancestor) const
{
    // Climbs from the entity to its base until there is none. An empty base name stops the loop,
    // and so does a name missing from the table, because entity then answers null. The bases must
    // not form a circle, or the climb would not end.
    for (const FirstGenerationEntity *e = entity(name); e;
         e = e->base.isEmpty() ? nullptr : entity(e->base)) {
        if (e->name == ancestor)
            return true;
    }
    // Reached at the top of the chain, and at once for an unknown name. An unknown name is
    // therefore not even a kind of itself.
    return false;
}

// The member of that name that the entity or one of its bases declares.
template<typename Member, typename Members>
const Member *FirstGenerationModel::declared(const QString &entityName, const QString &name,
                                             Members members) const
{
    // One climb serves both attributes and relations: the caller passes a pointer to the member
    // list to search. For "uid" of "SenderEntity" it looks in SenderEntity, then
    // WorkspaceRelatedEntity, and finds the attribute in BaseEntity on the third step. The
    // entity's own members are searched before those of its base, so the nearest declaration would
    // win if a name were repeated along the chain.
    for (const FirstGenerationEntity *e = entity(entityName); e;
         e = e->base.isEmpty() ? nullptr : entity(e->base)) {
        // The member pointer picks the list from the current entity, so the same expression reads
        // a different entity's list at each step of the climb. The reference keeps the returned
        // address inside the table.
        for (const Member &member : e->*members) {
            if (member.name == name)
                return &member;
        }
    }
    // Covers two cases that the caller cannot tell apart: an entity that is not in the model, and
    // a known one without such a member.
    return nullptr;
}

const FirstGenerationAttribute *FirstGenerationModel::attribute(const QString &entity,
                                                                const QString &name) const
{
    // The member type is spelled out because the compiler cannot deduce it from the arguments; the
    // type of the member pointer is deduced. The parameter named entity hides the method of that
    // name here, which does no harm since the search happens in declared. Asking for a relation's
    // name here gives null, as only the attribute lists are searched.
    return declared<FirstGenerationAttribute>(entity, name, &FirstGenerationEntity::attributes);
}

const FirstGenerationRelation *FirstGenerationModel::relation(const QString &entity,
                                                              const QString &name) const
{
    // Inherited relations are found as well: "workspace" of "DocumentEntity" is not in its own
    // list and comes from WorkspaceRelatedEntity on the second step. The kind in the result tells
    // whether the relation leads to one record or to several.
    return declared<FirstGenerationRelation>(entity, name, &FirstGenerationEntity::relations);
}
