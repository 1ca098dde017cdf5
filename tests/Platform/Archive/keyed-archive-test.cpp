/*
 * Checks the keyed archiver and unarchiver against each other, against fixtures and against a
 * graph built by hand. Values go through archivedData to a binary property list and back through
 * unarchivedObject; some tests stop halfway and read that list to inspect the stored objects and
 * the references between them. TestToken plays the application class and enters the shared
 * registry through registerTestToken, which a test must call before it archives one. Failures are
 * expected as an ArchiveError with a particular code.
 */
#include "Platform/Archive/archive-error.h"
#include "Platform/Archive/keyed-archive-registry.h"
#include "Platform/Archive/keyed-archiver.h"
#include "Platform/Archive/keyed-unarchiver.h"
#include "Platform/Archive/plist-uid.h"
#include "Platform/Archive/property-list.h"
#include "archive-fixtures.h"

#include <QDateTime>
#include <QSize>
#include <gtest/gtest.h>

namespace {

using platform::archivedData;
using platform::ArchiveError;
using platform::PlistUid;
using platform::unarchivedObject;

// An application class as the template tokens are: a value with a text and a number, and a
// subclass-like chain of class names.
struct TestToken
{
    QString text;
    qint64 width = 0;
    QVariant child;
    // Comparing the children compares two QVariants, which for a nested token comes back to this
    // operator through the meta type. So one comparison covers a whole chain of tokens.
    bool operator==(const TestToken &other) const
    {
        return text == other.text && width == other.width && child == other.child;
    }
};

} // namespace

// The macro specialises a template of Qt's and has to stand at global scope, which is why the
// unnamed namespace is closed and opened again around it.
Q_DECLARE_METATYPE(TestToken)

namespace {

const QString tokenClass = QStringLiteral("QKTestToken");
const QString subTokenClass = QStringLiteral("QKTestSubToken");

// The registry is shared by the whole process, and more than one test calls this, so registering
// the same name again has to be harmless. The entry joins the class name and its parents to the
// meta type, one function that rebuilds a token from its keys and one that writes those keys; both
// must use the same key names and number types.
void registerTestToken()
{
    platform::KeyedArchiveRegistry::shared().registerClass({
        tokenClass,
        {QStringLiteral("NSObject")},
        QMetaType::fromType<TestToken>(),
        [](platform::KeyedUnarchiverObject &object) {
            TestToken token;
            token.text = object.decodeObject(QStringLiteral("text")).toString();
            token.width = object.decodeInt64(QStringLiteral("width"));
            token.child = object.decodeObject(QStringLiteral("child"));
            return QVariant::fromValue(token);
        },
        [](platform::KeyedArchiverObject &object, const QVariant &value) {
            const TestToken token = value.value<TestToken>();
            // A negative width stands for a subclass, as a base pointer would hold one.
            if (token.width < 0)
                object.setClass(subTokenClass, {tokenClass, QStringLiteral("NSObject")});
            // The width is written as it is, sign included, so a token stored under the subclass
            // name still comes back equal.
            object.encodeObject(QStringLiteral("text"), token.text);
            object.encodeInt64(QStringLiteral("width"), token.width);
            object.encodeObject(QStringLiteral("child"), token.child);
        },
    });
}

// Holds a value for each built-in kind the tests expect back: text, a mixed list, a date with
// milliseconds, bytes, an empty map and a null. It serves both as the expected content of a
// fixture and as input for the round trip.
QVariantMap expectedTree()
{
    return {
        {QStringLiteral("title"), QStringLiteral("Invoice 2024-03")},
        {QStringLiteral("amounts"), QVariantList {19.99, qint64(-3), true}},
        {QStringLiteral("issued"), QDateTime(QDate(2024, 3, 1), QTime(10, 30, 15, 500), Qt::UTC)},
        {QStringLiteral("scan"), QByteArray("%PDF-1.4")},
        {QStringLiteral("tags"), QVariantList {QStringLiteral("paid"), QVariantMap()}},
        {QStringLiteral("missing"), QVariant()},
    };
}

TEST(KeyedArchive, DecodesAnIndependentlyWrittenTree)
{
    const QVariant tree
        = unarchivedObject(archivetest::fixture(QStringLiteral("archive-tree.bplist")));
    ASSERT_EQ(tree.typeId(), QMetaType::QVariantMap);
    const QVariantMap map = tree.toMap();
    const QVariantMap expected = expectedTree();
    // The keys are compared first because value() gives an invalid QVariant for an absent key, and
    // that is just what "missing" expects. Without this check a lost entry would pass for a null.
    ASSERT_EQ(map.keys(), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        EXPECT_EQ(map.value(it.key()).metaType(), it.value().metaType()) << it.key().toStdString();
        EXPECT_EQ(map.value(it.key()), it.value()) << it.key().toStdString();
    }
}

// Follows the references through the stored list by hand: "root" points to object 1, whose $class
// points to the class description, and its keys and values are references in turn. Object 0 is the
// "$null" marker. The ASSERT lines guard the at() calls after them, which must not go out of
// range.
TEST(KeyedArchive, EncoderWritesThePlatformLayout)
{
    const QVariantMap tree {{QStringLiteral("a"), QStringLiteral("same")},
                            {QStringLiteral("b"), QStringLiteral("same")},
                            {QStringLiteral("c"), QVariantList {qint64(1), QVariant()}}};
    const QByteArray data = archivedData(tree);
    ASSERT_TRUE(data.startsWith("bplist00"));
    const QVariantMap archive = platform::propertyListFromData(data).toMap();
    EXPECT_EQ(archive.value(QStringLiteral("$archiver")), QStringLiteral("NSKeyedArchiver"));
    EXPECT_EQ(archive.value(QStringLiteral("$version")), qint64(100000));
    EXPECT_EQ(archive.value(QStringLiteral("$top")).toMap().value(QStringLiteral("root")),
              QVariant::fromValue(PlistUid {1}));
    const QVariantList objects = archive.value(QStringLiteral("$objects")).toList();
    ASSERT_GE(objects.size(), 2);
    EXPECT_EQ(objects.at(0), QStringLiteral("$null"));

    const QVariantMap root = objects.at(1).toMap();
    const quint64 classIndex = root.value(QStringLiteral("$class")).value<PlistUid>().value;
    ASSERT_LT(classIndex, quint64(objects.size()));
    const QVariantMap rootClass = objects.at(qsizetype(classIndex)).toMap();
    EXPECT_EQ(rootClass.value(QStringLiteral("$classname")), QStringLiteral("NSDictionary"));
    EXPECT_EQ(rootClass.value(QStringLiteral("$classes")),
              QVariantList({QStringLiteral("NSDictionary"), QStringLiteral("NSObject")}));
    const QVariantList keys = root.value(QStringLiteral("NS.keys")).toList();
    const QVariantList values = root.value(QStringLiteral("NS.objects")).toList();
    ASSERT_EQ(keys.size(), 3);
    ASSERT_EQ(values.size(), 3);
    // Equal strings share one object.
    EXPECT_EQ(values.at(0), values.at(1));
    // The map's keys come out in order a, b, c, so the third value is the list.
    const QVariantMap list = objects.at(qsizetype(values.at(2).value<PlistUid>().value)).toMap();
    const QVariantList items = list.value(QStringLiteral("NS.objects")).toList();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(objects.at(qsizetype(items.at(0).value<PlistUid>().value)), qint64(1));
    // A null takes no object of its own; it is a reference to object 0.
    EXPECT_EQ(items.at(1), QVariant::fromValue(PlistUid {0}));

    EXPECT_EQ(unarchivedObject(data), tree);
}

TEST(KeyedArchive, RoundTripsEveryBuiltInAndRegisteredClass)
{
    registerTestToken();
    const TestToken inner {QStringLiteral("inner"), 3, {}};
    // The negative width makes the encoder write this token under the subclass name, while the
    // inner one keeps the base name. Both names therefore have to be known and allowed when
    // decoding.
    const TestToken outer {QStringLiteral("outer"), -8, QVariant::fromValue(inner)};
    const QVariantMap tree = expectedTree();
    QVariantMap withToken = tree;
    withToken.insert(QStringLiteral("token"), QVariant::fromValue(outer));

    const QByteArray data = archivedData(withToken);
    // The subclass is written with its own class chain and decodes through its own entry.
    const QVariantList objects
        = platform::propertyListFromData(data).toMap().value(QStringLiteral("$objects")).toList();
    EXPECT_TRUE(objects.contains(
        QVariantMap({{QStringLiteral("$classname"), subTokenClass},
                     {QStringLiteral("$classes"),
                      QVariantList {subTokenClass, tokenClass, QStringLiteral("NSObject")}}})));
    // This is a copy, so renaming it leaves the base entry alone. The meta type is cleared so that
    // the base entry remains the one that claims TestToken values; the new entry adds a name to
    // decode, with the same decoding function.
    auto sub = *platform::KeyedArchiveRegistry::shared().classNamed(tokenClass);
    sub.className = subTokenClass;
    sub.metaType = QMetaType();
    platform::KeyedArchiveRegistry::shared().registerClass(sub);

    // The list names the application classes alone: dictionaries, arrays and the other built-in
    // kinds decode without being on it.
    const QVariant decoded = unarchivedObject(data, {tokenClass, subTokenClass});
    const QVariantMap map = decoded.toMap();
    for (auto it = tree.cbegin(); it != tree.cend(); ++it)
        EXPECT_EQ(map.value(it.key()), it.value()) << it.key().toStdString();
    const TestToken token = map.value(QStringLiteral("token")).value<TestToken>();
    EXPECT_EQ(token.text, outer.text);
    EXPECT_EQ(token.width, outer.width);
    EXPECT_EQ(token.child.value<TestToken>(), inner);
}

// Registration makes a class known but does not permit it. The permission is given call by call
// through the second argument, which is left out here, so the decoder must refuse the token.
TEST(KeyedArchive, RegisteredClassIsRefusedUnlessAllowed)
{
    registerTestToken();
    const QByteArray data
        = archivedData(QVariant::fromValue(TestToken {QStringLiteral("t"), 1, {}}));
    try {
        unarchivedObject(data);
        ADD_FAILURE() << "decoded a class that was not allowed";
    } catch (const ArchiveError &error) {
        EXPECT_EQ(error.code(), ArchiveError::Code::classNotAllowed);
    }
}

TEST(KeyedArchive, EncoderRefusesValuesWithoutAClass)
{
    try {
        // The unsupported size sits inside a list, so the refusal has to come from the walk
        // through the elements and not just from a look at the outermost value.
        archivedData(QVariantList {QVariant::fromValue(QSize(1, 1))});
        ADD_FAILURE() << "archived an unregistered type";
    } catch (const ArchiveError &error) {
        EXPECT_EQ(error.code(), ArchiveError::Code::unsupportedValue);
    }
}

struct HostileCase
{
    const char *file;
    ArchiveError::Code code;
};

// Each damaged archive has to be refused with its own code, so that a test does not pass because
// some earlier check happened to fail. values.bplist is different: it is a sound property list,
// which the property list tests read in full, but not a keyed archive.
TEST(KeyedArchive, HostileArchivesGiveErrors)
{
    using Code = ArchiveError::Code;
    const HostileCase cases[] = {
        {"hostile-uid-out-of-range.bplist", Code::referenceOutOfRange},
        {"hostile-root-out-of-range.bplist", Code::referenceOutOfRange},
        {"hostile-class-out-of-range.bplist", Code::referenceOutOfRange},
        {"hostile-cycle.bplist", Code::referenceCycle},
        {"hostile-self.bplist", Code::referenceCycle},
        {"hostile-deep.bplist", Code::tooDeep},
        {"hostile-unknown-class.bplist", Code::unknownClass},
        {"hostile-objects-not-array.bplist", Code::notKeyedArchive},
        {"hostile-keys-not-array.bplist", Code::wrongType},
        {"hostile-key-not-string.bplist", Code::wrongType},
        {"hostile-reference-not-uid.bplist", Code::wrongType},
        {"hostile-wrong-archiver.bplist", Code::notKeyedArchive},
        {"hostile-wrong-version.bplist", Code::notKeyedArchive},
        {"hostile-truncated.bplist", Code::malformed},
        {"values.bplist", Code::notKeyedArchive},
    };
    for (const HostileCase &c : cases) {
        try {
            // The token class is allowed throughout, so a refusal of it for want of permission
            // cannot stand in for the expected code.
            unarchivedObject(archivetest::fixture(QLatin1String(c.file)), {tokenClass});
            ADD_FAILURE() << c.file << " decoded without error";
        } catch (const ArchiveError &error) {
            EXPECT_EQ(error.code(), c.code) << c.file;
            // Messages follow "Error unserializing folvara data: ".
            EXPECT_TRUE(error.message().at(0).isLower()) << error.what();
        }
    }
}

TEST(KeyedArchive, SharedObjectsDecodeOnce)
{
    // A chain in which every array refers to the next one twice would be 2^40 values if each
    // reference were decoded anew.
    QVariantList objects {
        QStringLiteral("$null"),
        QVariantMap {{QStringLiteral("$classname"), QStringLiteral("NSArray")},
                     {QStringLiteral("$classes"),
                      QVariantList {QStringLiteral("NSArray"), QStringLiteral("NSObject")}}}};
    for (int i = 0; i < 40; ++i) {
        // The list's size is the index this array is about to get, so size + 1 is the one after
        // it. With i = 0 the array lands at index 2 and refers to 3 twice; the last, at index 41,
        // is empty and ends the chain.
        const QVariant next = QVariant::fromValue(PlistUid {quint64(objects.size() + 1)});
        objects.append(QVariantMap {{QStringLiteral("$class"), QVariant::fromValue(PlistUid {1})},
                                    {QStringLiteral("NS.objects"),
                                     i + 1 < 40 ? QVariantList {next, next} : QVariantList()}});
    }
    const QVariantMap archive {
        {QStringLiteral("$archiver"), QStringLiteral("NSKeyedArchiver")},
        {QStringLiteral("$version"), qint64(100000)},
        {QStringLiteral("$top"),
         QVariantMap {{QStringLiteral("root"), QVariant::fromValue(PlistUid {2})}}},
        {QStringLiteral("$objects"), objects}};
    const QVariant tree = unarchivedObject(
        platform::dataFromPropertyList(archive, platform::PropertyListFormat::binary));
    // Looks at the top level alone: comparing or walking the whole value would visit every
    // repeated branch, although the lists share their storage in memory.
    EXPECT_EQ(tree.toList().size(), 2);
}

} // namespace
