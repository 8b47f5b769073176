/*
 * Converts packed TColor integers, red in the low byte, to and from QColor, and reads a skin
 * cell's colour that way.
 */
#include "app/windows/SkinColor.h"

QColor ColorFromTColor(int value) {
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

int TColorFromColor(const QColor& color) {
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

QColor SkinColor(const SkinTable& skins, int cell) {
    const std::optional<int> value = skins.colorValue(cell);
    return value ? ColorFromTColor(*value) : QColor();
}
