#include "FuzzInput.h"
#include "store/TDataTable.h"

#include <QBuffer>

// First byte: IOMode (low 3 bits) and whether columns 0 to 3 are escaped; then
// the key and the file bytes as FuzzInput lays them out.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const int mode = data[0] & 7;
    const bool escaped = data[0] & 8;
    FuzzInput in = FuzzInput::split(data + 1, size - 1);
    TDataTable table(in.key, escaped ? ByteSet{0, 1, 2, 3} : ByteSet{});
    table.SetIOMode(mode);
    QBuffer buffer(&in.payload);
    buffer.open(QIODevice::ReadOnly);
    table.LoadFromStream(buffer);
    // Read every view of what was loaded, then write it through the layers again.
    for (int r = 0; r < table.ItemCount(); ++r)
        for (int c = 0; c < table.Items(r)->ItemCount(); ++c)
            table.Items(r)->Items(c)->Text();
    QByteArray out;
    QBuffer sink(&out);
    sink.open(QIODevice::WriteOnly);
    table.SaveToStream(table.ToString(true), sink);
    return 0;
}
