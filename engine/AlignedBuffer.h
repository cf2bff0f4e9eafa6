#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

namespace velmora
{
// A zero-filled array of floats on a 64-byte boundary (a cache line, and the widest vector), for
// data that vector kernels stream through.
class AlignedFloats
{
public:
    // Replaces the contents with `count` zeros. Allocates.
    void assign (std::size_t count)
    {
        values.reset (count > 0 ? static_cast<float*> (::operator new[] (count * sizeof (float), kAlignment)) : nullptr);
        length = count;
        std::fill_n (values.get(), count, 0.0f);
    }

    float* data() noexcept { return values.get(); }
    const float* data() const noexcept { return values.get(); }
    std::size_t size() const noexcept { return length; }

private:
    static constexpr std::align_val_t kAlignment { 64 };

    struct Release
    {
        void operator() (float* p) const noexcept { ::operator delete[] (p, kAlignment); }
    };

    std::unique_ptr<float[], Release> values;
    std::size_t length = 0;
};
} // namespace velmora
