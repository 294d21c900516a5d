#pragma once
// Field names of the category table that the tree and its editors refer to.
#include <QString>

inline const QString HimokuCodeField = QStringLiteral("CODE");
inline const QString HimokuIndexField = QStringLiteral("HimokuIndex");
