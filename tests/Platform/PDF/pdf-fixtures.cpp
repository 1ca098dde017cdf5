/*
 * Loads PDF test files by name, as bytes or as a parsed document.
 */
#include "pdf-fixtures.h"

#include "support/test-environment.h"

#include <QFile>
#include <gtest/gtest.h>

namespace pdftest {

QByteArray fixtureBytes(const QString &name)
{
    return testenv::fixtureBytes(QStringLiteral("pdf/") + name);
}

std::unique_ptr<platform::PDFDocument> openFixture(const QString &name)
{
    auto document = platform::PDFDocument::fromData(fixtureBytes(name));
    // The test goes on after this failure, so callers can receive null.
    EXPECT_TRUE(document) << name.toStdString();
    return document;
}

} // namespace pdftest
