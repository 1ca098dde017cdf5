/*
 * Supplies the store tests with a shared model, record classes with computed keys, and a fixture
 * that opens a SQLite file in a temporary folder. Constructing the fixture registers the classes,
 * picks the file, then builds a coordinator with the store and a main-queue context on top.
 * Reopening takes that stack down and builds a new one on the same file, which lets a test see
 * what was really saved. Small helpers create further contexts, wait on the event loop, and build
 * fetch requests and decimal values.
 */
#include "object-store-fixture.h"

#include "Platform/Foundation/decimal.h"
#include "Platform/Store/managed-object-class.h"
#include "Platform/Store/persistent-store.h"
#include "support/decimal-literal.h"
#include "support/test-environment.h"

#include <QEventLoop>
#include <QTimer>
#include <mutex>

namespace storetest {

using namespace platform;

// Order is part of the contract here: the model tests edit entities[0].attributes[1] and expect
// BaseSchema's title. Add new attributes and entities at the end, or adapt those tests.
ModelDescription testModelDescription()
{
    // By default an attribute is optional, has no default value and is not indexed, so the calls
    // below spell out only what differs.
    const auto attribute = [](const char *name, AttributeType type, bool optional = true,
                              QVariant defaultValue = {}, bool indexed = false) {
        return AttributeSpec {QString::fromLatin1(name), type, optional, std::move(defaultValue),
                              indexed};
    };
    ModelDescription model;
    model.entities.append(EntitySpec {"BaseSchema",
                                      {},
                                      {},
                                      false,
                                      {attribute("uid", AttributeType::text, true, {}, true),
                                       attribute("title", AttributeType::text),
                                       attribute("name", AttributeType::text),
                                       attribute("deleted_", AttributeType::boolean),
                                       attribute("archived", AttributeType::boolean),
                                       attribute("dateCreated", AttributeType::date),
                                       attribute("dateUpdated", AttributeType::date),
                                       attribute("syncTime_", AttributeType::integer64, false),
                                       attribute("syncHistory_", AttributeType::bytes)},
                                      {{"deleted_", "archived"}}});
    // confirmed defaults to true while busy has no default, so tests can tell a declared default
    // from the zero value of a scalar.
    model.entities.append(EntitySpec {
        "DocumentSchema",
        "BaseSchema",
        {},
        false,
        {attribute("gross", AttributeType::decimal), attribute("tax", AttributeType::decimal),
         attribute("date", AttributeType::date, true, {}, true),
         attribute("busy", AttributeType::boolean, false),
         attribute("confirmed", AttributeType::boolean, false, true),
         attribute("statusCode", AttributeType::integer32),
         attribute("category", AttributeType::text), attribute("tagsJson", AttributeType::text),
         attribute("content", AttributeType::text)},
        {}});
    // category is declared here and in DocumentSchema. That is allowed between siblings; only
    // repeating an inherited attribute is refused.
    model.entities.append(EntitySpec {"ContactSchema",
                                      "BaseSchema",
                                      {},
                                      false,
                                      {attribute("category", AttributeType::text),
                                       attribute("dueDays", AttributeType::integer16, false),
                                       attribute("vatId", AttributeType::text)},
                                      {}});
    model.entities.append(EntitySpec {"TagSchema", "BaseSchema", {}, false, {}, {}});
    model.entities.append(
        EntitySpec {"SettingsSchema",
                    "BaseSchema",
                    {},
                    false,
                    {attribute("sImportDateRecent", AttributeType::float32, false),
                     attribute("sReferenceCounter", AttributeType::integer64, false),
                     attribute("sRate", AttributeType::float64)},
                    {}});
    // Note has no parent, so it is a root of its own and inherits none of the common attributes.
    model.entities.append(EntitySpec {
        "Note",
        {},
        {},
        false,
        {attribute("text", AttributeType::text), attribute("rank", AttributeType::integer64)},
        {}});
    return model;
}

std::shared_ptr<const ManagedObjectModel> testModel()
{
    // Built on the first call and then shared by all fixtures that use the default model.
    // Initialising a local static is thread-safe in C++, and the model is const, so sharing it
    // does not let one test alter it for another.
    static const auto model = ManagedObjectModel::fromDescription(testModelDescription());
    return model;
}

namespace {

// The base of the test records: two computed keys with declared dependencies.
class TestBaseRecord : public ManagedObject
{
protected:
    // std::nullopt says that the key is not computed here, which differs from a computed key whose
    // value is empty. An unset deleted_ gives false, and unset title and name give a label of just
    // "/".
    std::optional<QVariant> customValue(QStringView key) const override
    {
        if (key == QLatin1String("isDeletedFlag"))
            return primitiveValue(u"deleted_").toBool();
        if (key == QLatin1String("label"))
            return primitiveValue(u"title").toString() + QLatin1Char('/')
                + primitiveValue(u"name").toString();
        return std::nullopt;
    }
    // Returning false leaves the key unhandled. That includes label, which can be read but has no
    // setter.
    bool setCustomValue(QStringView key, const QVariant &value) override
    {
        if (key != QLatin1String("isDeletedFlag"))
            return false;
        // setValue, not setPrimitiveValue, so both writes are tracked and observers of dependent
        // keys are told. archived goes first and so already has its new value when the write to
        // deleted_ notifies observers of isDeletedFlag.
        setValue(u"archived", value);
        setValue(u"deleted_", value);
        return true;
    }
    // Keep this list in step with customValue: a key computed there but absent here would not be
    // reported as existing.
    bool hasCustomKey(QStringView key) const override
    {
        return key == QLatin1String("isDeletedFlag") || key == QLatin1String("label");
    }
};

class TestDocument : public TestBaseRecord
{
public:
    int inserts = 0;

protected:
    // Uses tracked writes, so a new document already lists dateCreated and uid among its changed
    // values. The uid is built from the primary key: key 5 gives "doc-5".
    void awakeFromInsert() override
    {
        ++inserts;
        setValue(u"uid", QStringLiteral("doc-%1").arg(objectID().primaryKey()));
        setValue(u"dateCreated", QDateTime::currentDateTime());
    }
};

} // namespace

void registerTestClasses()
{
    // The registry is shared by the whole process while each test builds its own fixture, so
    // registration must run only for the first one.
    static std::once_flag once;
    std::call_once(once, [] {
        auto &registry = ManagedObjectClassRegistry::shared();
        registry.registerClass<TestBaseRecord>(QStringLiteral("BaseSchema"));
        registry.registerClass<TestDocument>(QStringLiteral("DocumentSchema"));
        // These lists must name the attributes that customValue reads. If one is left out, a write
        // to it changes the computed value without its observers hearing of it. Declared on
        // BaseSchema, they also work for DocumentSchema records.
        registry.registerDependentKeys(QStringLiteral("BaseSchema"),
                                       QStringLiteral("isDeletedFlag"),
                                       {QStringLiteral("deleted_")});
        registry.registerDependentKeys(QStringLiteral("BaseSchema"), QStringLiteral("label"),
                                       {QStringLiteral("title"), QStringLiteral("name")});
    });
}

ObjectStoreFixture::ObjectStoreFixture(std::shared_ptr<const ManagedObjectModel> model)
{
    // Classes are registered before the store opens, so the first record a test inserts already
    // has its test class.
    registerTestClasses();
    m_url = QUrl::fromLocalFile(testenv::makeTempFolder(QStringLiteral("store"))
                                + QStringLiteral("/database.sqlite"));
    open(std::move(model));
}

// The context goes before the coordinator it works on.
ObjectStoreFixture::~ObjectStoreFixture()
{
    m_main.reset();
    m_coordinator.reset();
}

void ObjectStoreFixture::open(std::shared_ptr<const ManagedObjectModel> model)
{
    m_coordinator = PersistentStoreCoordinator::create(std::move(model));
    // Both options are on so that reopen() can be given a changed model: the existing file is then
    // migrated with an inferred mapping.
    m_coordinator->addPersistentStore(
        QString::fromLatin1(PersistentStore::sqliteType), m_url,
        {{QString::fromLatin1(store_options::migratePersistentStoresAutomatically), true},
         {QString::fromLatin1(store_options::inferMappingModelAutomatically), true}});
    m_main = ManagedObjectContext::create(ManagedObjectContext::ConcurrencyType::mainQueue);
    m_main->setPersistentStoreCoordinator(m_coordinator);
}

// Goes from the top down: context, stores, coordinator. m_url stays as it is, so open() finds the
// same file. Unsaved changes of the old context are not carried over, and a context pointer
// obtained earlier does not refer to the new stack.
void ObjectStoreFixture::reopen(std::shared_ptr<const ManagedObjectModel> model)
{
    m_main.reset();
    for (const auto &store : m_coordinator->persistentStores())
        m_coordinator->removePersistentStore(store);
    m_coordinator.reset();
    open(std::move(model));
}

// The child hangs below the main context and has no direct link to the coordinator, unlike a
// context from makeRoot.
std::shared_ptr<ManagedObjectContext> ObjectStoreFixture::makeChild(MergePolicy policy) const
{
    auto child = ManagedObjectContext::create(ManagedObjectContext::ConcurrencyType::privateQueue);
    child->setParentContext(m_main);
    child->setMergePolicy(policy);
    return child;
}

// Attached to the coordinator directly, so it shares the store with the main context but is not
// its child.
std::shared_ptr<ManagedObjectContext>
ObjectStoreFixture::makeRoot(ManagedObjectContext::ConcurrencyType type) const
{
    auto root = ManagedObjectContext::create(type);
    root->setPersistentStoreCoordinator(m_coordinator);
    return root;
}

// The condition may run many times, so it should be cheap and free of side effects.
bool waitUntil(const std::function<bool()> &condition, int milliseconds)
{
    // A nested event loop that wakes for every event (unlike a sleep-and-poll loop), checks the
    // condition every millisecond and gives up at the deadline.
    if (condition())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    // With the loop as context object, the deadline timer is dropped when the loop is destroyed,
    // so an early success leaves no late call behind.
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    // Asked once more, since the loop may have ended by the deadline just as the condition came
    // true. The condition must therefore stay true once met.
    return condition();
}

// An empty format sets no predicate, so the request is not narrowed beyond its entity.
FetchRequest request(const QString &entity, const QString &format, const QVariantList &arguments)
{
    FetchRequest r(entity);
    if (!format.isEmpty())
        r.setPredicate(Predicate::fromFormat(format, arguments));
    return r;
}

// Takes text so that an amount such as 12.30 never goes through a binary double.
QVariant money(const char *text)
{
    return testsupport::decimalValue(text);
}

} // namespace storetest
