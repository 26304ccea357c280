// A byte memory of fixed size whose erased bytes read 0xFF, stored in pages only where something was written,
// so a ChargePoint's 256 KiB EEPROM and 1 MiB flash cost nothing until used.
#pragma once

#include <QByteArray>

#include <map>

namespace sd::sim {

class SparseMemory {
  public:
    static constexpr char kErased = static_cast<char>(0xFF);

    explicit SparseMemory(qint64 size) : size_(size) {}
    qint64 size() const { return size_; }
    // True when [address, address + length) lies inside the memory.
    bool contains(qint64 address, qint64 length) const {
        return address >= 0 && length >= 0 && address + length <= size_;
    }
    // Bytes outside the memory read as erased.
    QByteArray read(qint64 address, qint64 length) const;
    // Bytes outside the memory are dropped.
    void write(qint64 address, const QByteArray& bytes);
    // first..last inclusive, as the station's erase commands count.
    void erase(qint64 first, qint64 last);

  private:
    static constexpr qint64 kPageSize = 4096;
    std::map<qint64, QByteArray> pages_;  // by page number
    qint64 size_;
};

}  // namespace sd::sim
