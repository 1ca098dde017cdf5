/*
 * Checks how recognition languages turn into model names, both through a request and through the
 * two free mapping functions. The first test runs a table of cases, each with a fresh request,
 * while a handler added to the shared log collects warnings. The second calls the mappings
 * directly, with inputs that have no counterpart among them.
 */
#include "Platform/Foundation/qeb-log.h"
#include "Platform/Vision/recognition-languages.h"
#include "Platform/Vision/recognize-text-request.h"

#include <QMutex>
#include <gtest/gtest.h>

namespace {

struct WarningRecorder : platform::QebLogHandler
{
    void log(const platform::QebLogEntry &entry) override
    {
        QMutexLocker locker(&lock);
        // Entries of other levels are dropped, so they cannot upset the check for an empty list.
        if (entry.level == 3)
            warnings.append(entry.message);
    }
    QMutex lock;
    QStringList warnings;
};

TEST(RecognizeTextRequest, ChoosesInstalledModelsForLanguages)
{
    const struct
    {
        QStringList languages;
        bool detect;
        QStringList models;
        // Tells a fallback from a normal choice: xx-YY and an empty list both give eng, but just
        // the first warns.
        bool warns;
    } cases[] = {
        {{"en-US"}, false, {"eng"}, false},
        {{"de-DE"}, false, {"deu"}, false},
        {{"de_AT"}, false, {"deu"}, false},
        {{"de-DE"}, true, {"deu", "eng"}, false},
        {{"en-US"}, true, {"eng", "deu"}, false},
        {{"xx-YY"}, false, {"eng"}, true},
        {{"zh-Hans"}, false, {"eng"}, true}, // known, but no model installed
        {{}, false, {"eng"}, false},
    };
    auto recorder = std::make_shared<WarningRecorder>();
    platform::QebLog::sharedObject().addHandler(recorder);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.languages.join(u',').toStdString());
        // One recorder serves all cases; without this the warning for zh-Hans would still be there
        // for the empty list, which expects none.
        recorder->warnings.clear();
        platform::RecognizeTextRequest request;
        request.recognitionLanguages = c.languages;
        request.automaticallyDetectsLanguage = c.detect;
        EXPECT_EQ(request.recognitionModels(), c.models);
        EXPECT_EQ(!recorder->warnings.isEmpty(), c.warns);
    }
    // The shared log outlives the test and would otherwise keep sending entries to this recorder.
    platform::QebLog::sharedObject().removeHandler(recorder.get());
}

TEST(RecognizeTextRequest, LanguagesAndModelsMapBothWays)
{
    EXPECT_EQ(platform::recognitionModelForLanguage(QStringLiteral("zh-Hant-TW")),
              QStringLiteral("chi_tra"));
    EXPECT_EQ(platform::recognitionModelForLanguage(QStringLiteral("zh-Hans")),
              QStringLiteral("chi_sim"));
    EXPECT_EQ(platform::recognitionModelForLanguage(QString()), std::nullopt);
    EXPECT_EQ(platform::languageForRecognitionModel(QStringLiteral("deu")),
              QStringLiteral("de-DE"));
    EXPECT_EQ(platform::languageForRecognitionModel(QStringLiteral("osd")), std::nullopt);
}

} // namespace
