/*
 * Calls script functions from native code and checks what crosses the border both ways: values,
 * native functions, exceptions and time limits. The fixture evaluates a small script library
 * first, and the tests then name one of its functions, pass QVariants and inspect the QVariant
 * that comes back, so many checks are a round trip. A script's exception goes to a handler and is
 * also stored until cleared, while a native exception comes out of the call as a JSError. Fixture
 * tests have a context of their own, so globals set in one do not reach the next.
 */
#include "Platform/Foundation/decimal.h"
#include "Platform/Script/js-context.h"
#include "Platform/Script/js-error.h"

#include <QDateTime>
#include <QSize>
#include <QThread>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {
// describe tests for null, arrays and dates first because typeof answers "object" for all three.
// kept is declared without a value on purpose: later tests need a global that exists but is
// undefined. isKept compares with ===, which for objects means identity and not equal content.
const QString describeScript = QStringLiteral(R"JS(
function describe(value) {
    var kind = value === null ? "null" : Array.isArray(value) ? "array"
        : value instanceof Date ? "date" : typeof value;
    return { kind: kind, value: value };
}
function echo(value) { return value; }
var kept;
function keep(value) { kept = value; return true; }
function isKept(value) { return value === kept; }
function callBack(callback, value) { return callback(value, "second"); }
function guarded(callback) {
    try { callback(); } catch (e) { return "caught"; }
    return "not reached";
}
function fails() { throw new TypeError("bad type"); }
function failsWithNothing() { throw undefined; }
)JS");

class JSContextTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can take the
        // helpers for granted.
        ASSERT_TRUE(context.evaluateScript(describeScript, QStringLiteral("describe.js")));
    }
    platform::JSContext context;
};
} // namespace

TEST_F(JSContextTest, NativeValuesArriveAsScriptValues)
{
    // The explicit UTC zone makes this the same instant on every machine.
    const QDateTime date(QDate(2024, 1, 31), QTime(12, 0), QTimeZone::utc());
    // The third column differs from the first where the trip loses the native type: the decimal
    // 12.50 returns as the double 12.5, a string list as a list of variants, a hash as a map. 1 <<
    // 40 does not fit in 32 bits, so a narrowing to int would show. QSize has no script
    // counterpart and arrives as undefined.
    const struct
    {
        QVariant value;
        const char *kind;
        QVariant back;
    } cases[] = {
        {QVariant(), "undefined", QVariant()},
        {QVariant::fromValue(nullptr), "null", QVariant::fromValue(nullptr)},
        {true, "boolean", true},
        {qint64(1) << 40, "number", qint64(1) << 40},
        {2.5, "number", 2.5},
        {QVariant::fromValue(*platform::Decimal::fromString(std::string_view("12.50"))), "number",
         12.5},
        {QStringLiteral("März"), "string", QStringLiteral("März")},
        {date, "date", date},
        {QStringList({"a", "b"}), "array", QVariantList({"a", "b"})},
        {QVariantHash({{"k", 1}}), "object", QVariantMap({{"k", qint64(1)}})},
        {QVariant::fromValue(QSize(1, 2)), "undefined", QVariant()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        const QVariantMap described = context.call(QStringLiteral("describe"), {c.value}).toMap();
        EXPECT_EQ(described.value(QStringLiteral("kind")).toString(), QString::fromUtf8(c.kind));
        // In the undefined rows the returned map has no "value" entry, because undefined members
        // are dropped on the way back. Looking up the absent key gives an invalid QVariant, which
        // is what those rows expect.
        EXPECT_EQ(described.value(QStringLiteral("value")), c.back);
    }
}

// A tree of plain values crosses in one go; one that holds a value of another kind (a decimal,
// a date, nothing) crosses part by part. The script cannot tell the two apart: real arrays and
// objects, numbers, texts and nulls either way.
TEST_F(JSContextTest, ValueTreesArriveAsPlainArraysAndObjects)
{
    // The push comes before everything that is measured, so "pushed" ends the JSON and the count
    // is 6 + 1 = 7. It also shows that the script may change the array it was given.
    ASSERT_TRUE(context.evaluateScript(QStringLiteral(R"JS(
function inspect(tree) {
    tree.list.push("pushed");
    return { json: JSON.stringify(tree), isArray: Array.isArray(tree.list),
             nestedIsArray: Array.isArray(tree.map.inner),
             isObject: Object.getPrototypeOf(tree.map) === Object.prototype,
             keys: Object.keys(tree.map).join(","), count: tree.list.length,
             kinds: tree.list.map(function (v) { return v === null ? "null" : typeof v; }).join(",") };
}
)JS"),
                                       QStringLiteral("inspect.js")));
    // Written out of order on purpose: QVariantMap sorts by key, so the script must list a, b,
    // inner.
    const QVariantMap map {{"b", QStringLiteral("two")}, {"a", 1}, {"inner", QVariantList {2.5}}};
    // JSON writes an undefined array element as null, so the JSON of the last row equals that of
    // the first. The kinds column is what tells those two apart.
    const struct
    {
        const char *what;
        QVariant extra;
        const char *json;
        const char *kinds;
    } cases[] = {
        {"plain", QVariant::fromValue(nullptr),
         R"({"list":[1,2.5,"t",true,null,null,"pushed"],"map":{"a":1,"b":"two","inner":[2.5]}})",
         "number,number,string,boolean,null,null,string"},
        {"with a decimal",
         QVariant::fromValue(*platform::Decimal::fromString(std::string_view("12.50"))),
         R"({"list":[1,2.5,"t",true,null,12.5,"pushed"],"map":{"a":1,"b":"two","inner":[2.5]}})",
         "number,number,string,boolean,null,number,string"},
        {"with nothing", QVariant(),
         R"({"list":[1,2.5,"t",true,null,null,"pushed"],"map":{"a":1,"b":"two","inner":[2.5]}})",
         "number,number,string,boolean,null,undefined,string"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QVariantList list {
            qint64(1), 2.5, QStringLiteral("t"), true, QVariant::fromValue(nullptr), c.extra};
        const QVariantMap seen
            = context.call(QStringLiteral("inspect"), {QVariantMap {{"list", list}, {"map", map}}})
                  .toMap();
        EXPECT_EQ(seen.value("json").toString(), QString::fromUtf8(c.json));
        EXPECT_EQ(seen.value("kinds").toString(), QString::fromUtf8(c.kinds));
        EXPECT_EQ(seen.value("isArray"), true);
        EXPECT_EQ(seen.value("nestedIsArray"), true);
        EXPECT_EQ(seen.value("isObject"), true);
        EXPECT_EQ(seen.value("keys").toString(), u"a,b,inner");
        EXPECT_EQ(seen.value("count").toLongLong(), 7);
    }
}

TEST_F(JSContextTest, ScriptObjectsBecomeValueTrees)
{
    // Undefined occurs twice here, once as an array element and once as a member, because the two
    // are converted differently.
    ASSERT_TRUE(context.evaluateScript(QStringLiteral(R"JS(
function tree() {
    var cyclic = { name: "loop" };
    cyclic.self = cyclic;
    return { list: [1, "two", null, undefined], skipped: undefined, method: function () {},
             huge: 1e300, negative: -3, cyclic: cyclic, nested: { a: { b: [] } } };
}
)JS"),
                                       QStringLiteral("tree.js")));
    const QVariantMap tree = context.call(QStringLiteral("tree"), {}).toMap();
    // The undefined member and the function are left out altogether. The order is that of the
    // sorted map, not of the script.
    EXPECT_EQ(tree.keys(), QStringList({"cyclic", "huge", "list", "negative", "nested"}));
    // Inside an array, undefined becomes null instead of vanishing, so the list keeps its length
    // of four.
    EXPECT_EQ(tree.value("list"),
              QVariantList(
                  {qint64(1), "two", QVariant::fromValue(nullptr), QVariant::fromValue(nullptr)}));
    // 1e300 is far beyond a 64-bit integer and has to stay a double. The type is checked directly
    // because comparing variants would let an integer pass for an equal double.
    EXPECT_EQ(tree.value("huge").typeId(), QMetaType::Double);
    EXPECT_EQ(tree.value("negative"), qint64(-3));
    // An object met again inside itself is left out instead of recursing for ever.
    EXPECT_EQ(tree.value("cyclic").toMap(), QVariantMap({{"name", "loop"}}));
    EXPECT_EQ(tree.value("nested"), QVariantMap({{"a", QVariantMap({{"b", QVariantList()}})}}));
}

TEST_F(JSContextTest, HeldValuesGoBackUnchangedToTheirOwnContextOnly)
{
    // Two values of equal content but separate identity. After the first is kept, only that one
    // may satisfy the === in isKept, which shows that a held value goes back as the same script
    // object and not as a fresh copy.
    const platform::JSValue value = context.makeValue(QVariantMap({{"n", 1}}));
    const platform::JSValue twin = context.makeValue(QVariantMap({{"n", 1}}));
    EXPECT_EQ(context.call(QStringLiteral("keep"), {QVariant::fromValue(value)}), true);
    EXPECT_EQ(context.call(QStringLiteral("isKept"), {QVariant::fromValue(value)}), true);
    EXPECT_EQ(context.call(QStringLiteral("isKept"), {QVariant::fromValue(twin)}), false);

    platform::JSContext other;
    ASSERT_TRUE(other.evaluateScript(describeScript, QStringLiteral("describe.js")));
    // A value held for one context reaches another as undefined; the call itself still succeeds.
    EXPECT_EQ(
        other.call(QStringLiteral("describe"), {QVariant::fromValue(value)}).toMap().value("kind"),
        QStringLiteral("undefined"));
}

TEST(JSContextLifetimeTest, HeldValueMayOutliveItsContext)
{
    platform::JSValue survivor;
    {
        platform::JSContext context;
        survivor = context.makeValue(QStringLiteral("kept"));
        // Declared after the context, so it is destroyed before it, while survivor is destroyed
        // after it. The block covers both orders.
        const platform::JSValue released = context.makeValue(1);
    }
    EXPECT_TRUE(survivor.isValid());
}

TEST_F(JSContextTest, NativeFunctionsRunOnTheContextThread)
{
    QThread *callingThread = nullptr;
    platform::JSArguments received;
    // The lambda writes to the locals on the context's thread. They are read here after call has
    // returned with the lambda's own result, so the two threads do not use them at the same
    // moment.
    const platform::JSFunction function {[&](const platform::JSArguments &arguments) -> QVariant {
        callingThread = QThread::currentThread();
        received = arguments;
        return QVariantMap({{"answer", 42}});
    }};
    const QVariant result
        = context.call(QStringLiteral("callBack"), {QVariant::fromValue(function), QVariant()});
    EXPECT_EQ(result, QVariantMap({{"answer", qint64(42)}}));
    EXPECT_NE(callingThread, QThread::currentThread());
    ASSERT_EQ(received.size(), 2);
    // An invalid QVariant arrives as undefined and comes back as an argument with an invalid value
    // and no text, not with the text "undefined".
    EXPECT_FALSE(received[0].value.isValid());
    EXPECT_EQ(received[0].text, std::nullopt);
    EXPECT_EQ(received[1].value, QStringLiteral("second"));
    EXPECT_EQ(received[1].text, QStringLiteral("second"));
}

TEST_F(JSContextTest, ScriptExceptionsGoToTheHandlerAndStayUntilCleared)
{
    std::vector<std::optional<QString>> handled;
    context.setExceptionHandler(
        [&](const std::optional<QString> &text) { handled.push_back(text); });

    EXPECT_FALSE(context.call(QStringLiteral("fails"), {}).isValid());
    EXPECT_TRUE(context.hasException());
    EXPECT_EQ(context.exceptionText(), QStringLiteral("TypeError: bad type"));
    context.clearException();
    EXPECT_FALSE(context.hasException());

    // Throwing undefined is still an exception, but one without text. From here on nothing is
    // cleared between the failures, and still each new one runs and reaches the handler.
    EXPECT_FALSE(context.call(QStringLiteral("failsWithNothing"), {}).isValid());
    EXPECT_EQ(context.exceptionText(), std::nullopt);
    // Calling what is no function is the script's exception too.
    EXPECT_FALSE(context.call(QStringLiteral("kept"), {}).isValid());
    EXPECT_FALSE(context.evaluateScript(QStringLiteral("throw 'top level'"), QStringLiteral("t")));
    EXPECT_FALSE(context.evaluateScript(QStringLiteral("function ("), QStringLiteral("s")));

    // One entry for each of the five failures, in the order they were provoked. The indexing below
    // needs the size to be right, hence ASSERT.
    ASSERT_EQ(handled.size(), 5u);
    EXPECT_EQ(handled[0], QStringLiteral("TypeError: bad type"));
    EXPECT_EQ(handled[1], std::nullopt);
    EXPECT_TRUE(handled[2]->startsWith(QStringLiteral("TypeError")));
    EXPECT_EQ(handled[3], QStringLiteral("top level"));
    EXPECT_TRUE(handled[4]->startsWith(QStringLiteral("SyntaxError")));
}

TEST_F(JSContextTest, NativeExceptionEndsTheCallAsJSError)
{
    int handled = 0;
    context.setExceptionHandler([&](const std::optional<QString> &) { ++handled; });
    const platform::JSFunction throwing {
        [](const platform::JSArguments &) -> QVariant { throw std::runtime_error("disk gone"); }};
    // The script cannot swallow it: the native failure is reported all the same.
    try {
        // guarded catches whatever its callback throws and would return "caught", so reaching the
        // line after the call means that the native failure got lost.
        context.call(QStringLiteral("guarded"), {QVariant::fromValue(throwing)});
        ADD_FAILURE() << "no JSError";
    } catch (const platform::JSError &error) {
        EXPECT_EQ(error.code(), platform::JSError::Code::nativeException);
        EXPECT_EQ(error.message(), QStringLiteral("disk gone"));
    }
    // A native failure takes one route only: it is thrown to the caller and leaves both the
    // handler and the stored exception untouched.
    EXPECT_EQ(handled, 0);
    EXPECT_FALSE(context.hasException());
    // The context goes on working.
    EXPECT_EQ(context.call(QStringLiteral("echo"), {7}), qint64(7));
}

TEST_F(JSContextTest, GlobalsAndGlobalFunctions)
{
    EXPECT_TRUE(context.hasGlobal(QStringLiteral("describe")));
    EXPECT_FALSE(context.hasGlobal(QStringLiteral("missing")));
    EXPECT_FALSE(context.hasGlobal(QStringLiteral("kept"))); // declared, still undefined
    context.setGlobalFunction(QStringLiteral("twice"), [](const platform::JSArguments &arguments) {
        return QVariant(arguments.value(0).value.toLongLong() * 2);
    });
    ASSERT_TRUE(context.evaluateScript(
        QStringLiteral("function useTwice(x) { return twice(x) + 1; }"), QStringLiteral("g.js")));
    // 20 goes through the native function as 40, and the script adds 1.
    EXPECT_EQ(context.call(QStringLiteral("useTwice"), {20}), qint64(41));
}

// The budget stops script code that never ends, even a loop that the script guards with
// catch; a block within its budget answers true, and the context goes on working after one
// that was stopped.
TEST_F(JSContextTest, ABlockPastItsBudgetIsStopped)
{
    using namespace std::chrono_literals;
    // If the stop arrived as an ordinary exception, the inner catch would swallow it and the outer
    // loop would start again.
    ASSERT_TRUE(context.evaluateScript(
        QStringLiteral("function spin() { for (;;) { try { for (;;) { } } catch (e) { } } }"),
        QStringLiteral("spin.js")));
    // Starts out valid, so that an invalid result below proves that the stopped call did return
    // and assign.
    QVariant result = 1;
    EXPECT_FALSE(
        context.performWithin(200ms, [&] { result = context.call(QStringLiteral("spin"), {}); }));
    EXPECT_FALSE(result.isValid());
    // A stop leaves no script exception behind; the false from performWithin is what reports it.
    EXPECT_FALSE(context.hasException());

    bool ran = false;
    // The wide budget keeps a slow machine from failing the test. isInterrupted is asked inside
    // the new block to show that the earlier stop does not carry over.
    EXPECT_TRUE(context.performWithin(10s, [&] {
        ran = context.isInterrupted() == false
            && context.call(QStringLiteral("echo"), {5}) == QVariant(qint64(5));
    }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(context.call(QStringLiteral("echo"), {7}), qint64(7));
}
