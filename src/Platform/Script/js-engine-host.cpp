/*
 * Converts values between native trees and one JavaScript engine, and carries calls across in both
 * directions. A call into a script goes through toScript and callCatching, and its result can come
 * back through toTree; a script that calls a native function takes the opposite way, through
 * JSNativeFunctionObject::invoke. Both ways share the table of retained values and the note of a
 * native failure, which decides whether a thrown value counts as the script's own exception. The
 * engine is used on its own thread, so a handle dropped elsewhere posts its release there.
 */
#include "Platform/Script/js-engine-host.h"

#include "Platform/Foundation/decimal.h"
#include "Platform/Foundation/integer-meta-types.h"
#include "Platform/Foundation/qeb-log.h"
#include "Platform/Foundation/thread-mailbox.h"

#include <QDateTime>
#include <QEventLoop>
#include <QJSValueIterator>
#include <QStringList>
#include <QTimer>
#include <cmath>

namespace platform {

namespace {
// Deeper trees are cut off: they come only from self-made structures that no caller reads.
constexpr int maxTreeDepth = 256;
// Integral numbers up to 2^53 are exact in a script number, so they cross as integers.
constexpr double maxExactInteger = 9007199254740992.0;

// Script code that the host compiles once. The call trampoline tells a thrown value from a
// returned one, which QJSValue::call cannot; the factory wraps a native object as a function.
const char *const callTrampolineSource = R"JS(
(function () {
    var global = this;
    return function (f, args) {
        try {
            return { threw: false, value: f.apply(global, args) };
        } catch (e) {
            return { threw: true, value: e };
        }
    };
})()
)JS";
// The slice call turns the arguments object into a real array, so invoke takes one parameter
// however many the script passes: f(1, 2) arrives as [1, 2].
const char *const functionFactorySource = R"JS(
(function (native) {
    return function () {
        return native.invoke(Array.prototype.slice.call(arguments));
    };
})
)JS";

// Whether the engine's own conversion of the value gives what toScript() gives: a tree of
// texts, booleans, numbers, nulls, lists and maps. The engine builds such a tree in one go,
// several times as fast as property by property through script values.
bool isPlainTree(const QVariant &value, int depth = 0)
{
    if (depth > maxTreeDepth)
        return false;
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Nullptr:
        return true;
    case QMetaType::QVariantMap: {
        // Reading through constData() avoids a copy of the container; the cast holds only because
        // the case has already fixed the type.
        const QVariantMap &map = *static_cast<const QVariantMap *>(value.constData());
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!isPlainTree(it.value(), depth + 1))
                return false;
        }
        return true;
    }
    case QMetaType::QVariantList: {
        const QVariantList &list = *static_cast<const QVariantList *>(value.constData());
        for (const QVariant &element : list) {
            if (!isPlainTree(element, depth + 1))
                return false;
        }
        return true;
    }
    // A single QDateTime, JSValue or JSFunction anywhere sends the whole tree down toScript's
    // element-by-element path. That path asks again for each nested list or map, so plain branches
    // beside it still convert in one go.
    default:
        return false;
    }
}

} // namespace

JSValue::Retained::~Retained()
{
    const std::shared_ptr<JSContextShared> context = shared.lock();
    if (!context)
        return;
    // The last copy may be dropped on any thread, so the script value is not touched here. The
    // lock is held from the test of the mailbox to the end of the post.
    QMutexLocker locker(&context->lock);
    if (!context->mailbox)
        return;
    // The host is looked up again on its thread: it may close before the release runs.
    context->mailbox->post([weak = shared, number = id] {
        // The block carries its own copies of the weak pointer and the number, because this object
        // is gone by the time it runs.
        if (const std::shared_ptr<JSContextShared> alive = weak.lock()) {
            QMutexLocker hostLocker(&alive->lock);
            if (JSEngineHost *host = alive->host)
                host->release(number);
        }
    });
}

JSEngineHost::JSEngineHost(const JSContextShared *owner) : m_owner(owner)
{
    // The trampoline's outer function runs during evaluation and captures the global object; the
    // factory stays a function until makeFunction calls it.
    m_callTrampoline = m_engine.evaluate(QString::fromUtf8(callTrampolineSource));
    m_functionFactory = m_engine.evaluate(QString::fromUtf8(functionFactorySource));
}

JSEngineHost::~JSEngineHost()
{
    // Script values have to go while their engine still exists.
    m_retained.clear();
}

// For an object, toString() can run script code, namely the object's own toString method.
std::optional<QString> JSEngineHost::textOf(const QJSValue &value)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value.toString();
}

QJSValue JSEngineHost::toScript(const QVariant &value)
{
    if (!value.isValid())
        return QJSValue(QJSValue::UndefinedValue);
    const QMetaType type = value.metaType();
    const int typeId = type.id();
    if (typeId == QMetaType::Nullptr)
        return QJSValue(QJSValue::NullValue);
    if (typeId == QMetaType::Bool)
        return QJSValue(value.toBool());
    // Script numbers are doubles, so integers beyond 2^53 may be rounded: 9007199254740993 arrives
    // as 9007199254740992.
    if (isIntegerMetaType(typeId))
        return QJSValue(value.toDouble());
    if (typeId == QMetaType::Double || typeId == QMetaType::Float)
        return QJSValue(value.toDouble());
    if (type == QMetaType::fromType<Decimal>())
        return QJSValue(value.value<Decimal>().toDouble());
    if (typeId == QMetaType::QString)
        return QJSValue(value.toString());
    if (typeId == QMetaType::QDateTime)
        return m_engine.toScriptValue(value.toDateTime());
    if ((typeId == QMetaType::QVariantList || typeId == QMetaType::QVariantMap)
        && isPlainTree(value))
        return m_engine.toScriptValue(value);
    if (typeId == QMetaType::QVariantList || typeId == QMetaType::QStringList) {
        const QVariantList list = value.toList();
        QJSValue array = m_engine.newArray(uint(list.size()));
        for (qsizetype i = 0; i < list.size(); ++i)
            array.setProperty(quint32(i), toScript(list[i]));
        return array;
    }
    if (typeId == QMetaType::QVariantMap || typeId == QMetaType::QVariantHash) {
        QJSValue object = m_engine.newObject();
        if (typeId == QMetaType::QVariantMap) {
            const QVariantMap map = value.toMap();
            for (auto it = map.begin(); it != map.end(); ++it)
                object.setProperty(it.key(), toScript(it.value()));
        } else {
            const QVariantHash hash = value.toHash();
            for (auto it = hash.begin(); it != hash.end(); ++it)
                object.setProperty(it.key(), toScript(it.value()));
        }
        return object;
    }
    if (type == QMetaType::fromType<JSValue>()) {
        const JSValue::Retained *retained = JSValueAccess::retained(value.value<JSValue>());
        // The number alone would not do: every host counts from 1, so another context's value 1
        // would find an unrelated value here. The owner pointer is only compared, not followed.
        if (retained && retained->owner == m_owner) {
            const auto found = m_retained.find(retained->id);
            if (found != m_retained.end())
                return found->second;
        }
        QebLog::sharedObject().log(3,
                                   QStringLiteral("#js A script value of another context "
                                                  "was passed; it arrives as undefined"));
        return QJSValue(QJSValue::UndefinedValue);
    }
    // Each crossing builds a new script function, so one JSFunction passed twice gives two
    // functions that are not equal to the script.
    if (type == QMetaType::fromType<JSFunction>())
        return makeFunction(value.value<JSFunction>().function);
    return QJSValue(QJSValue::UndefinedValue);
}

QVariant JSEngineHost::toTree(const QJSValue &value)
{
    std::vector<QJSValue> ancestors;
    return toTree(value, ancestors);
}

QVariant JSEngineHost::toTree(const QJSValue &value, std::vector<QJSValue> &ancestors)
{
    if (value.isUndefined())
        return {};
    if (value.isNull())
        return QVariant::fromValue(nullptr);
    if (value.isBool())
        return value.toBool();
    if (value.isNumber()) {
        const double number = value.toNumber();
        // 3.0 becomes the integer 3 and 3.5 stays a double; negative zero becomes plain 0, and NaN
        // and the infinities stay doubles.
        if (std::isfinite(number) && std::trunc(number) == number
            && std::fabs(number) <= maxExactInteger)
            return QVariant::fromValue(qint64(number));
        return number;
    }
    if (value.isString())
        return value.toString();
    if (value.isDate())
        return value.toDateTime();
    // Functions are objects to the engine too, so they must be sorted out before the walk over
    // properties below.
    if (value.isCallable() || value.isQObject() || value.isQMetaObject() || !value.isObject())
        return {};
    // Tested before the push: 256 containers inside one another are converted, and the 257th is
    // absent.
    if (int(ancestors.size()) >= maxTreeDepth)
        return {};
    // The list holds just the path from the root, not everything seen. With a.self = a, the map of
    // a lacks self, while an object that stands twice side by side is converted twice.
    for (const QJSValue &ancestor : ancestors) {
        if (ancestor.strictlyEquals(value))
            return {};
    }
    ancestors.push_back(value);
    QVariant result;
    if (value.isArray()) {
        QVariantList list;
        const quint32 length = value.property(QStringLiteral("length")).toUInt();
        list.reserve(length);
        for (quint32 i = 0; i < length; ++i) {
            QVariant element = toTree(value.property(i), ancestors);
            // An absent element keeps its place as null so that later indexes do not shift: [1,
            // undefined, 3] gives 1, null, 3.
            list.append(element.isValid() ? element : QVariant::fromValue(nullptr));
        }
        result = list;
    } else {
        QVariantMap map;
        QJSValueIterator it(value);
        while (it.hasNext()) {
            it.next();
            QVariant element = toTree(it.value(), ancestors);
            if (element.isValid())
                map.insert(it.name(), element);
        }
        result = map;
    }
    ancestors.pop_back();
    return result;
}

quint64 JSEngineHost::retain(const QJSValue &value)
{
    // Numbers are not reused, so a release that arrives late cannot hit a newer value.
    const quint64 id = m_nextId++;
    m_retained.emplace(id, value);
    return id;
}

void JSEngineHost::release(quint64 id)
{
    m_retained.erase(id);
}

QJSValue JSEngineHost::makeFunction(JSNativeFunction function)
{
    // Parentless and wrapped by the engine: the collector deletes it with its function.
    auto *native = new JSNativeFunctionObject(this, std::move(function));
    // The returned function closes over the wrapper, which keeps the native object alive as long
    // as the script can reach the function.
    return m_functionFactory.call({m_engine.newQObject(native)});
}

QJSValue JSEngineHost::callCatching(const QJSValue &function, const QJSValueList &arguments)
{
    QJSValue list = m_engine.newArray(uint(arguments.size()));
    for (qsizetype i = 0; i < arguments.size(); ++i)
        list.setProperty(quint32(i), arguments[i]);
    const QJSValue outcome = m_callTrampoline.call({function, list});
    const QJSValue value = outcome.property(QStringLiteral("value"));
    if (outcome.property(QStringLiteral("threw")).toBool()) {
        // A native failure is the caller's to report, not the script's exception.
        if (!m_nativeException)
            recordException(textOf(value));
        return QJSValue(QJSValue::UndefinedValue);
    }
    return value;
}

void JSEngineHost::recordException(const std::optional<QString> &text)
{
    // The state is set before the handler runs, so the handler can already read it. The flag is
    // needed beside the text because `throw undefined` has no text.
    hasException = true;
    exceptionText = text;
    if (exceptionHandler) {
        // The handler may replace itself; keep the running one alive.
        const JSContext::ExceptionHandler handler = exceptionHandler;
        handler(text);
    }
}

bool JSEngineHost::runEventsUntil(const std::function<bool()> &finished,
                                  std::chrono::milliseconds limit)
{
    if (finished())
        return true;
    QEventLoop loop;
    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    deadline.start(limit);
    // Registered so that wake() can reach this loop, also when calls are nested.
    m_loops.push_back(&loop);
    // A wake only ends exec(); if the condition is still false, the loop is entered again while
    // the same timer runs on, so the limit covers the whole wait.
    while (!timedOut && !finished())
        loop.exec();
    // wake() follows these pointers, so the entry must go before the local loop does.
    std::erase(m_loops, &loop);
    // A condition that came true just as the time ran out still counts as finished.
    return !timedOut || finished();
}

void JSEngineHost::wake()
{
    // Outer loops are told as well; each returns from exec() once the inner one has ended, and
    // then asks its own condition.
    for (QEventLoop *loop : m_loops)
        loop->quit();
}

QJSValue JSNativeFunctionObject::invoke(QJSValue arguments)
{
    JSArguments list;
    const quint32 length = arguments.property(QStringLiteral("length")).toUInt();
    list.reserve(length);
    for (quint32 i = 0; i < length; ++i) {
        const QJSValue argument = arguments.property(i);
        list.append({m_host->toTree(argument), JSEngineHost::textOf(argument)});
    }
    QString failure;
    // The conversion of the answer is inside the try too, so that no C++ exception passes through
    // the engine's frames.
    try {
        return m_host->toScript(m_function(list));
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown native exception");
    }
    // Stop the script here; the call that runs it reports the failure.
    m_host->noteNativeException(failure);
    // throwError() only marks the exception and returns, hence the return below. A script may
    // catch it, but the note stays until takeNativeException().
    m_host->engine().throwError(failure);
    return QJSValue(QJSValue::UndefinedValue);
}

} // namespace platform
