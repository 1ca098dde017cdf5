#include "Libs/Extensions/help-link.h"

namespace {

// The product web site; a build setting in spirit, fixed here.
constexpr QStringView productSiteAddress = u"https://folvara.app";

} // namespace

QString vqHelpLink(QStringView anchor)
{
    return vqProductPageAddress(u"/help#") + anchor.toString();
}

QString vqProductPageAddress(QStringView path)
{
    return productSiteAddress.toString() + path.toString();
}
