/*
 * Exercises a key-value store that lays stored values over registered ones and keeps only the
 * stored ones in a JSON file. Apart from the check of the standard store, the tests build a
 * UserDefaults on a fresh temporary file, so none sees another's keys. Those about persistence let
 * the store write, then read a copy of its file through a second store, which knows nothing but
 * what reached the disk. At the end AppStorage is tested as a typed view of one key with a
 * fallback of its own.
 */
#include "Platform/Foundation/app-storage.h"
#include "Platform/Foundation/user-defaults.h"
#include "support/test-environment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QUrl>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <thread>

using platform::UserDefaults;

namespace {

// Gives a path only; the file is not created, which ChangesReachTheFileFromTheEventLoop relies on.
// Two calls must give different paths, since readFromDisk copies from one to another.
QString newStoreFile()
{
    return testenv::makeTempFolder(QStringLiteral("defaults")) + QStringLiteral("/store.json");
}

// QSettings shares what it parsed between objects on one file name, so a store reopened under
// the same name may never read the file; a copy under a new name is read from disk.
std::unique_ptr<UserDefaults> readFromDisk(const QString &file)
{
    // QFile::copy neither overwrites a target nor makes up a missing source, so the check below
    // also fails when the store has not written its file yet.
    const QString copy = newStoreFile();
    EXPECT_TRUE(QFile::copy(file, copy));
    return std::make_unique<UserDefaults>(copy);
}

TEST(UserDefaults, RegisteredValueAnswersUntilSetAndAgainAfterRemoval)
{
    UserDefaults defaults(newStoreFile());
    EXPECT_FALSE(defaults.object(QStringLiteral("k")).isValid());
    defaults.registerDefaults({{QStringLiteral("k"), 3}});
    EXPECT_EQ(defaults.integer(QStringLiteral("k")), 3);
    defaults.set(QStringLiteral("k"), 7);
    EXPECT_EQ(defaults.integer(QStringLiteral("k")), 7);
    defaults.registerDefaults({{QStringLiteral("k"), 4}});
    EXPECT_EQ(defaults.integer(QStringLiteral("k")), 7);
    // Removal uncovers the value registered last: 4, not the 3 that stood there when 7 was stored.
    defaults.removeObject(QStringLiteral("k"));
    EXPECT_EQ(defaults.integer(QStringLiteral("k")), 4);
}

TEST(UserDefaults, RegisteredValuesAreNeverWritten)
{
    const QString file = newStoreFile();
    {
        UserDefaults defaults(file);
        defaults.registerDefaults({{QStringLiteral("registered"), true}});
        defaults.set(QStringLiteral("stored"), true);
        // The write is forced here because the copy is taken from the file, not from this store's
        // memory.
        ASSERT_TRUE(defaults.synchronize());
    }
    const auto reopened = readFromDisk(file);
    // The second store registers nothing, so a valid answer could only have come from the file.
    EXPECT_FALSE(reopened->object(QStringLiteral("registered")).isValid());
    EXPECT_TRUE(reopened->boolValue(QStringLiteral("stored")));
}

TEST(UserDefaults, ValuesKeepTheirTypesThroughTheFile)
{
    const QString file = newStoreFile();
    // The 123 milliseconds make a date format that keeps whole seconds only fail the comparison
    // below.
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    const QVariantMap nested {{QStringLiteral("a"), QVariantList {1, QStringLiteral("x")}},
                              {QStringLiteral("b"), false}};
    {
        // There is no call to synchronize in this block: the file has to be complete once the
        // store is destroyed at its end, or the copy fails.
        UserDefaults defaults(file);
        defaults.set(QStringLiteral("bool"), true);
        defaults.set(QStringLiteral("int"), 42);
        // Too large for 32 bits, so a path that narrows integers to int would lose it.
        defaults.set(QStringLiteral("big"), qint64(1) << 60);
        defaults.set(QStringLiteral("double"), 2.5);
        defaults.set(QStringLiteral("text"), QStringLiteral("ünï"));
        // The length is passed because the first byte is zero, where a QByteArray made from the
        // bare literal would end. 0xff never occurs in UTF-8, so these bytes cannot survive as
        // plain text.
        defaults.set(QStringLiteral("bytes"), QByteArray("\x00\xff{", 3));
        defaults.set(QStringLiteral("date"), date);
        defaults.set(QStringLiteral("list"), QStringList {QStringLiteral("one")});
        defaults.set(QStringLiteral("empty"), QStringList {});
        defaults.set(QStringLiteral("map"), nested);
        // Before and after the file the same types come back.
        EXPECT_EQ(defaults.object(QStringLiteral("int")).typeId(), QMetaType::LongLong);
        // A QStringList is held as a QVariantList from the moment it is set; stringArray turns it
        // back on reading.
        EXPECT_EQ(defaults.object(QStringLiteral("list")).typeId(), QMetaType::QVariantList);
    }
    const auto disk = readFromDisk(file);
    const UserDefaults &reopened = *disk;
    EXPECT_EQ(reopened.object(QStringLiteral("bool")), QVariant(true));
    EXPECT_EQ(reopened.object(QStringLiteral("int")), QVariant(qlonglong(42)));
    EXPECT_EQ(reopened.integer(QStringLiteral("big")), qint64(1) << 60);
    EXPECT_EQ(reopened.object(QStringLiteral("double")), QVariant(2.5));
    EXPECT_EQ(reopened.string(QStringLiteral("text")), QStringLiteral("ünï"));
    EXPECT_EQ(reopened.data(QStringLiteral("bytes")), QByteArray("\x00\xff{", 3));
    EXPECT_EQ(reopened.object(QStringLiteral("date")).toDateTime(), date);
    EXPECT_EQ(reopened.stringArray(QStringLiteral("list")), QStringList {QStringLiteral("one")});
    // An empty list is a value of its own: stringArray must answer an empty list here, not the
    // missing result it gives for an absent key.
    EXPECT_EQ(reopened.stringArray(QStringLiteral("empty")), QStringList {});
    EXPECT_EQ(reopened.dictionary(QStringLiteral("map")),
              (QVariantMap {{QStringLiteral("a"), QVariantList {qlonglong(1), QStringLiteral("x")}},
                            {QStringLiteral("b"), false}}));
}

TEST(UserDefaults, TypedReadersConvertLikeThePlatform)
{
    struct Case
    {
        QVariant value;
        // Empty where string must refuse the value: bytes and lists have no text form, while
        // numbers and booleans do.
        std::optional<QString> text;
        bool truth;
        qint64 integer;
        double number;
    };
    // Each reader has its own rules for text. "1e3" is 1 as an integer, where reading stops at the
    // e, but 1000 as a double; "12,5" is 12 for both, as the comma ends the number in any locale.
    // "YES" is true although its integer is 0, so truth does not follow from the integer. Twenty
    // nines are clamped to the largest qint64 instead of wrapping round.
    const Case cases[] = {
        {QVariant(), std::nullopt, false, 0, 0},
        {true, QStringLiteral("1"), true, 1, 1},
        {false, QStringLiteral("0"), false, 0, 0},
        {12, QStringLiteral("12"), true, 12, 12},
        {-2.75, QStringLiteral("-2.75"), true, -2, -2.75},
        {0.0, QStringLiteral("0"), false, 0, 0},
        {QStringLiteral("YES"), QStringLiteral("YES"), true, 0, 0},
        {QStringLiteral(" true"), QStringLiteral(" true"), true, 0, 0},
        {QStringLiteral("no"), QStringLiteral("no"), false, 0, 0},
        {QStringLiteral("007"), QStringLiteral("007"), true, 7, 7},
        {QStringLiteral("-0"), QStringLiteral("-0"), false, 0, 0},
        {QStringLiteral("  12.9kg"), QStringLiteral("  12.9kg"), true, 12, 12.9},
        {QStringLiteral("1e3"), QStringLiteral("1e3"), true, 1, 1000},
        {QStringLiteral("12,5"), QStringLiteral("12,5"), true, 12, 12},
        {QStringLiteral("99999999999999999999"), QStringLiteral("99999999999999999999"), true,
         std::numeric_limits<qint64>::max(), 1e20},
        {QByteArray("1"), std::nullopt, false, 0, 0},
        {QVariantList {1}, std::nullopt, false, 0, 0},
    };
    UserDefaults defaults(newStoreFile());
    int row = 0;
    for (const Case &c : cases) {
        // row is raised before the checks, so failures count from 1 while keys count from 0: the
        // first case lives under key0 and is reported as 1.
        const QString key = QStringLiteral("key%1").arg(row++);
        // The invalid value of the first case stores nothing, so that row shows what the readers
        // answer for an absent key: no text, false and zeros.
        defaults.set(key, c.value);
        EXPECT_EQ(defaults.string(key), c.text) << row;
        EXPECT_EQ(defaults.boolValue(key), c.truth) << row;
        EXPECT_EQ(defaults.integer(key), c.integer) << row;
        // Compared with a tolerance of a few units in the last place, as 12.9 has no exact binary
        // form.
        EXPECT_DOUBLE_EQ(defaults.doubleValue(key), c.number) << row;
    }
}

TEST(UserDefaults, ContainerReadersRefuseOtherShapes)
{
    UserDefaults defaults(newStoreFile());
    defaults.set(QStringLiteral("text"), QStringLiteral("a"));
    defaults.set(QStringLiteral("mixed"), QVariantList {QStringLiteral("a"), 1});
    EXPECT_FALSE(defaults.data(QStringLiteral("text")));
    EXPECT_FALSE(defaults.stringArray(QStringLiteral("text")));
    // One element of another type spoils the whole list: the 1 is neither dropped nor turned into
    // "1", although string would read a lone 1 that way.
    EXPECT_FALSE(defaults.stringArray(QStringLiteral("mixed")));
    EXPECT_FALSE(defaults.dictionary(QStringLiteral("mixed")));
    EXPECT_FALSE(defaults.string(QStringLiteral("absent")));
}

TEST(UserDefaults, UnstorableValuesAndEmptyKeysChangeNothing)
{
    UserDefaults defaults(newStoreFile());
    defaults.set(QStringLiteral("keep"), 1);
    defaults.set(QStringLiteral("url"), QUrl(QStringLiteral("https://example.com")));
    // JSON has no notation for NaN, so it is refused at set and does not turn into something else
    // in the file.
    defaults.set(QStringLiteral("nan"), std::nan(""));
    // The list itself would be storable; the URL inside it makes the whole value refused, not just
    // that element.
    defaults.set(QStringLiteral("nested"), QVariantList {QUrl()});
    defaults.removeObject(QString());
    defaults.set(QString(), 5);
    EXPECT_FALSE(defaults.object(QStringLiteral("url")).isValid());
    EXPECT_FALSE(defaults.object(QStringLiteral("nan")).isValid());
    EXPECT_FALSE(defaults.object(QStringLiteral("nested")).isValid());
    // Comparing the whole content also catches an entry that slipped in under the empty key.
    EXPECT_EQ(defaults.dictionaryRepresentation(), (QVariantMap {{QStringLiteral("keep"), 1LL}}));
}

TEST(UserDefaults, SettingAnInvalidValueRemovesTheKey)
{
    UserDefaults defaults(newStoreFile());
    defaults.registerDefaults({{QStringLiteral("k"), QStringLiteral("registered")}});
    defaults.set(QStringLiteral("k"), QStringLiteral("stored"));
    defaults.set(QStringLiteral("k"), QVariant());
    // Only the stored value goes, so the registered one answers again.
    EXPECT_EQ(defaults.string(QStringLiteral("k")), QStringLiteral("registered"));
}

TEST(UserDefaults, ChangeSignalFollowsTheEffectiveValue)
{
    UserDefaults defaults(newStoreFile());
    QSignalSpy spy(&defaults, &UserDefaults::valueChanged);
    // Returns the keys signalled since the last call and empties the spy, so that each expectation
    // covers only the steps after the one before it.
    const auto keys = [&] {
        QStringList seen;
        // as_const picks the const iterators; a range-for over a non-const Qt list may detach it.
        for (const auto &arguments : std::as_const(spy))
            seen.append(arguments.at(0).toString());
        spy.clear();
        return seen;
    };
    defaults.registerDefaults({{QStringLiteral("a"), 1}});
    EXPECT_EQ(keys(), QStringList {QStringLiteral("a")});
    defaults.set(QStringLiteral("a"), 1); // same value, stored instead of registered
    EXPECT_EQ(keys(), QStringList {});
    defaults.set(QStringLiteral("a"), 2);
    defaults.registerDefaults({{QStringLiteral("a"), 5}}); // hidden by the stored value
    EXPECT_EQ(keys(), QStringList {QStringLiteral("a")});
    // The first removal changes the effective value from 2 to the registered 5 and signals; the
    // second finds nothing stored and must stay silent.
    defaults.removeObject(QStringLiteral("a"));
    defaults.removeObject(QStringLiteral("a"));
    EXPECT_EQ(keys(), QStringList {QStringLiteral("a")});
    defaults.set(QStringLiteral("b"), 5);
    defaults.set(QStringLiteral("b"), true); // a different type is a different value
    // Signals are not merged by key: b appears once for absent to 5 and once for 5 to true.
    EXPECT_EQ(keys(), (QStringList {QStringLiteral("b"), QStringLiteral("b")}));
}

TEST(UserDefaults, DictionaryRepresentationMergesBothDomains)
{
    UserDefaults defaults(newStoreFile());
    defaults.registerDefaults({{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}});
    defaults.set(QStringLiteral("b"), 3);
    defaults.set(QStringLiteral("c"), 4);
    // b is in both domains and shows the stored 3; a comes from the registered values alone and c
    // from the stored ones.
    EXPECT_EQ(defaults.dictionaryRepresentation(),
              (QVariantMap {{QStringLiteral("a"), 1LL},
                            {QStringLiteral("b"), 3LL},
                            {QStringLiteral("c"), 4LL}}));
}

TEST(UserDefaults, FileThatIsNoObjectReadsAsEmpty)
{
    const QString file = newStoreFile();
    // A root that is an array, an object cut off in the middle and a file without content.
    for (const QByteArray &content : {QByteArray("[1,2]"), QByteArray("{\"a\": "), QByteArray()}) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(content);
        // Closing flushes the content, so that the store opened next finds it on disk.
        out.close();
        UserDefaults defaults(file);
        EXPECT_TRUE(defaults.dictionaryRepresentation().isEmpty()) << content.constData();
    }
}

TEST(UserDefaults, HandWrittenFileIsRead)
{
    const QString file = newStoreFile();
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // An object with the single key $data stands for bytes in base64: AAE= is the two bytes 00 01
    // expected below.
    out.write(R"({"Debug": true, "Port": 8080, "Name": "x", "Blob": {"$data": "AAE="}})");
    out.close();
    UserDefaults defaults(file);
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("Debug")));
    EXPECT_EQ(defaults.integer(QStringLiteral("Port")), 8080);
    EXPECT_EQ(defaults.string(QStringLiteral("Name")), QStringLiteral("x"));
    EXPECT_EQ(defaults.data(QStringLiteral("Blob")), QByteArray("\x00\x01", 2));
}

TEST(UserDefaults, ConcurrentWritersAndReadersKeepEveryValue)
{
    const QString file = newStoreFile();
    UserDefaults defaults(file);
    constexpr int threadCount = 8;
    constexpr int perThread = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&defaults, t] {
            for (int i = 0; i < perThread; ++i) {
                // Every thread writes keys of its own, so all 8 * 200 = 1600 results are known
                // whatever the interleaving. The last value of the shared key depends on timing
                // and is therefore read but not checked.
                const QString key = QStringLiteral("t%1-%2").arg(t).arg(i);
                defaults.set(key, i);
                defaults.registerDefaults({{QStringLiteral("shared"), t}});
                (void)defaults.integer(QStringLiteral("shared"));
                (void)defaults.dictionaryRepresentation();
            }
        });
    // Joined before synchronize, so that no write can come after the file has been brought up to
    // date.
    for (auto &thread : threads)
        thread.join();
    ASSERT_TRUE(defaults.synchronize());
    const auto reopened = readFromDisk(file);
    for (int t = 0; t < threadCount; ++t) {
        // ASSERT stops at the first lost value, where EXPECT could print up to 1600 failures.
        for (int i = 0; i < perThread; ++i)
            ASSERT_EQ(reopened->integer(QStringLiteral("t%1-%2").arg(t).arg(i)), i);
    }
}

TEST(UserDefaults, ChangesReachTheFileFromTheEventLoop)
{
    const QString file = newStoreFile();
    UserDefaults defaults(file);
    defaults.set(QStringLiteral("k"), 9);
    // set changes the value in memory and leaves the write for later, so nothing is on disk yet.
    EXPECT_FALSE(QFile::exists(file));
    // Delivers what was posted to objects of this thread, the one that made the store, without
    // running a loop or waiting for a timer.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(readFromDisk(file)->integer(QStringLiteral("k")), 9);
}

TEST(UserDefaults, StandardStoreLivesInTheApplicationsConfigFolder)
{
    // A standard store that resolved to a place outside the test environment's home folder fails
    // here.
    EXPECT_TRUE(UserDefaults::standard().fileName().startsWith(testenv::homeFolder()));
    EXPECT_TRUE(UserDefaults::standard().fileName().endsWith(QStringLiteral("/Folvara.json")));
}

TEST(AppStorage, ReadsTheEffectiveValueOrItsFallback)
{
    UserDefaults defaults(newStoreFile());
    // The settings are const and can still be written through, as the value lives in the store and
    // not in the setting.
    const platform::AppStorage<bool> flag(QStringLiteral("flag"), true, defaults);
    const platform::AppStorage<QString> name(QStringLiteral("name"), QStringLiteral("x"), defaults);
    const platform::AppStorage<qint64> port(QStringLiteral("port"), 80, defaults);
    EXPECT_TRUE(flag.value());
    EXPECT_EQ(name.value(), QStringLiteral("x"));
    EXPECT_EQ(port.value(), 80);
    // The fallback stands in for a missing value, not for one that reads as zero: a registered
    // false or 0 wins over true and 80.
    defaults.registerDefaults({{QStringLiteral("flag"), false}, {QStringLiteral("port"), 0}});
    EXPECT_FALSE(flag.value());
    EXPECT_EQ(port.value(), 0);
    flag.setValue(true);
    name.setValue(QStringLiteral("y"));
    EXPECT_EQ(defaults.object(QStringLiteral("flag")), QVariant(true));
    EXPECT_EQ(defaults.string(QStringLiteral("name")), QStringLiteral("y"));
    // A value of another shape than the setting's falls back.
    defaults.set(QStringLiteral("name"), QVariantList {});
    EXPECT_EQ(name.value(), QStringLiteral("x"));
}

} // namespace
