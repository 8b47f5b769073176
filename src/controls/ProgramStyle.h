#pragma once

#include <QProxyStyle>

// The program's widget style: Fusion, under the skins' style sheets, with menus that
// scroll when they are taller than the screen (a long context menu at a large scale
// factor) rather than running off its edge.
class ProgramStyle : public QProxyStyle {
public:
    ProgramStyle();

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
