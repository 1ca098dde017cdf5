/*
 * Turns a URL's query into a map of decoded names and values.
 */
#include "Libs/Extensions/url-query.h"

QMap<QString, QString> vqQueryParameters(const QUrl &url)
{
    QMap<QString, QString> parameters;
    if (!url.hasQuery())
        return parameters;
    const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    for (const QByteArray &item : query.split('&')) {
        // Split before decoding, so an encoded separator stays data: "a=1&b=x%3Dy" gives a the
        // value "1" and b "x=y".
        const qsizetype equals = item.indexOf('=');
        if (equals < 0) {
            parameters.remove(QUrl::fromPercentEncoding(item));
            continue;
        }
        parameters.insert(QUrl::fromPercentEncoding(item.left(equals)),
                          QUrl::fromPercentEncoding(item.mid(equals + 1)));
    }
    return parameters;
}
