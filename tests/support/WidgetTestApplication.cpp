// One QApplication for the whole run of a widget test program, made before the first test.
#include "TestApplicationEnvironment.h"

#include <QApplication>

namespace {

const auto* const kEnvironment =
    testing::AddGlobalTestEnvironment(new TestApplicationEnvironment<QApplication>);
const bool kQuitCleared = ClearLeftOverQuit::install();

} // namespace
