#include "Libs/Extensions/url-content-type.h"

platform::UTType vqContentType(const QUrl &url)
{
    return platform::contentTypeOfFile(url).value_or(platform::UTType::data());
}

bool vqConformsToAny(const QUrl &url, const QList<std::optional<platform::UTType>> &types)
{
    // Read once: the same file answers the same type for every entry of the list.
    std::optional<platform::UTType> contentType;
    for (const auto &type : types) {
        if (!type)
            continue;
        if (!contentType)
            contentType = vqContentType(url);
        if (contentType->conforms(*type))
            return true;
    }
    return false;
}
