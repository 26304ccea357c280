// A snapshot's image is read back from the disk, where anything may have happened to it: any input is
// refused with a reason or accepted whole, and an accepted image sealed again reads back as the same image.
#include "FuzzSupport.h"
#include "station/StationImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sd;
    const QByteArray bytes = fuzz::bytesOf(data, size);
    QString why;
    const auto decoded = image::decode(bytes, &why);
    if (!decoded) {
        SD_FUZZ_CHECK(!why.isEmpty(), QString());
        return 0;
    }
    const QByteArray again = image::encode(decoded->image, decoded->sequence, decoded->operation, {});
    const auto reread = image::decode(again, &why);
    SD_FUZZ_CHECK(reread && reread->image == decoded->image && reread->sequence == decoded->sequence &&
                      reread->operation == decoded->operation,
                  why);
    return 0;
}
