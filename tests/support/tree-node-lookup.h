#pragma once

#include "TreeObjects/qk-tree-object.h"

// The node with the uid among `nodes` and their children, depth first; none when absent.
inline QKTreeObjectPtr findTreeNode(const QKTreeContent &nodes, const QString &uid)
{
    for (const QKTreeObjectPtr &node : nodes) {
        if (node->uid() == uid)
            return node;
        if (QKTreeObjectPtr found = findTreeNode(node->children, uid))
            return found;
    }
    return nullptr;
}
