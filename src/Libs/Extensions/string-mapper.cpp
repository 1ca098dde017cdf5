/*
 * Enters each pair both ways; after (a, x) and (b, x), x leads to b.
 */
#include "Libs/Extensions/string-mapper.h"

VQStringMapper::VQStringMapper(const QList<Pair> &pairs)
{
    for (const auto &[internal, external] : pairs) {
        m_intToExt.insert(internal, external);
        m_extToInt.insert(external, internal);
    }
}
