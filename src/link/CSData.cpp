/*
 * Resets one connector's settings to their defaults and gives bounds-checked access to the fixed
 * 21-entry connector list, which owns each entry through a unique pointer so that replacing or
 * reordering entries moves pointers, not settings.
 */
#include "link/CSData.h"

#include <stdexcept>
#include <utility>

namespace sd {

void TConItem::Clear() {
    const int timeOut = ConTimeOut;
    const int teller = ConTeller;
    *this = TConItem{AllZero{}};
    ConTimeOut = timeOut;
    ConTeller = teller;
    ConMeterAddress = 1;
    ConCableLock = true;
    ConPulsenKWH = 1000;
    ConSmartChargePause = true;
    ConUseBackend = true;
}

TConList::TConList() {
    for (auto& item : items_)
        item = std::make_unique<TConItem>();
}

TConItem& TConList::GetItems(int index) const {
    if (index < 0 || index >= kCount)
        throw std::out_of_range("connector index out of range");
    return *items_[static_cast<std::size_t>(index)];
}

void TConList::SetItems(int index, std::unique_ptr<TConItem> item) {
    if (index < 0 || index >= kCount || !item)
        throw std::out_of_range("connector index out of range");
    items_[static_cast<std::size_t>(index)] = std::move(item);
}

void TConList::Exchange(int a, int b) {
    if (a < 0 || a >= kCount || b < 0 || b >= kCount)
        throw std::out_of_range("connector index out of range");
    std::swap(items_[static_cast<std::size_t>(a)], items_[static_cast<std::size_t>(b)]);
}

}  // namespace sd
