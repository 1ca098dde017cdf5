#include "Libs/Extensions/help-link.h"

namespace {

// The product web site; a build setting in spirit, fixed here.
constexpr QStringView helpBaseAddress = u"https://folvara.app/help#";

} // namespace

QString vqHelpLink(QStringView anchor)
{
    return helpBaseAddress.toString() + anchor.toString();
}
