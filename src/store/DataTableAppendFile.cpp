#include "store/DataTable.h"

// Kept apart from the queries: it needs the file layer.
void TDataTable::AppendFromFile(const QString& sFileName, int MaxCount) {
    TDataTable source(FKey, FConvertSet);
    source.SetKeyCustom(FKeyCustom);
    source.SetIOMode(FIOMode);
    source.Load(sFileName, 0, 0);
    AppendFrom(&source, MaxCount);
}
