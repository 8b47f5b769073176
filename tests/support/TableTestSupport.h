#pragma once

#include "store/TDataTable.h"

#include <vector>

// Each row's saved text, in table order.
inline QStringList rowTexts(const TDataTable& t) {
    QStringList out;
    for (int i = 0; i < t.ItemCount(); ++i)
        out << t.Items(i)->ToString(true);
    return out;
}

// Records the mode of every table notice.
inline void watch(TDataTable& t, std::vector<TDataTableChangeMode>& modes) {
    t.OnDataChanged = [&modes](TDataTable*, TDataTableChangeMode m, TRow*, TCell*, int, int) {
        modes.push_back(m);
    };
}

// The worked example table: conversion set {1}, property cells "Notes" and
// "3", rows "1","a,b|c" and "2","x".
inline void fillExample(TDataTable& t) {
    t.SetPropCount(2);
    t.Props(0)->SetText("Notes");
    t.Props(1)->SetText("3");
    TRow* r0 = t.AddItem(",");
    r0->Items(0)->SetText("1");
    r0->Items(1)->SetText("a,b|c");
    TRow* r1 = t.AddItem(",");
    r1->Items(0)->SetText("2");
    r1->Items(1)->SetText("x");
}

// Its saved text, written out by hand; IOMode bit 1 adds the layout line breaks.
inline QString exampleText(int ioMode) {
    const QString esc = QStringLiteral("a") + QChar(0x1A) + "b" + QChar(0x1B) + "c";
    if (ioMode & 1)
        return "#Notes,3#\r\n1," + esc + "\r\n|2,x";
    return "#Notes,3#1," + esc + "|2,x";
}
