/*
 * Reads the request target as a URL, whose `date` query item selects the answer.
 */
#include "SidebarRight/rate-test-server.h"

#include <QUrlQuery>

RateTestServer::RateTestServer()
    : HttpTestServer([](const QString &target) {
          return QUrlQuery(QUrl(target).query()).queryItemValue(QStringLiteral("date"));
      })
{ }
