#pragma once
// The pictures of the screen tabs: one set per season, each of five. The
// first four show how the month's budget is being spent (the pace levels:
// calm, near the budget, over it, far over it) by the colour of the
// season's mark; the fifth, in the season's own colours on a light disc, is
// the active tab's.
#include "MainFormRules.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>

inline constexpr int kTabPictureCount = 5;
inline constexpr int kTabPictureSize = 16;

// The main colour of a picture: the season's own for level 0 and the active
// tab, then yellow, orange and red as the pace rises.
QColor TabPictureColor(TSeason Season, int Image);
// A picture, Image 0 to 4 (out of range: the nearest), drawn for a device
// pixel ratio.
QPixmap TabPicture(TSeason Season, int Image, qreal DevicePixelRatio = 1.0);
// The picture as a tab icon, sharp at single and double pixel density.
QIcon TabPictureIcon(TSeason Season, int Image);
