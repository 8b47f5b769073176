#pragma once

#include "app/SkinTable.h"

#include <QColor>

// TColor integers (0x00BBGGRR) and colours.
QColor ColorFromTColor(int value);
int TColorFromColor(const QColor& color);

// A colour of the skin's current row; invalid when there is none or the cell is not a number.
QColor SkinColor(const SkinTable& skins, int cell);
