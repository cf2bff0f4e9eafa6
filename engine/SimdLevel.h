#pragma once

namespace velmora
{
// Instruction-set levels the engine's vector kernels are built for, in rising order. Sse2 is the
// baseline every x86-64 processor has (and the plain code elsewhere); the others are chosen at run
// time when the processor offers them.
enum class SimdLevel
{
    Sse2,
    Avx2,
    Avx512,
};

// The best level this processor and operating system support; determined once.
SimdLevel supportedSimdLevel() noexcept;

// `level`, lowered to the best supported level when the processor lacks it.
SimdLevel usableSimdLevel (SimdLevel level) noexcept;

// The one of three per-level variants (kernel tables, functions) that belongs to `level`.
template <typename T>
constexpr const T& forLevel (SimdLevel level, const T& sse2, const T& avx2, const T& avx512) noexcept
{
    return level == SimdLevel::Avx512 ? avx512 : level == SimdLevel::Avx2 ? avx2 : sse2;
}

// "SSE2", "AVX2" or "AVX-512".
const char* simdLevelName (SimdLevel level) noexcept;
} // namespace velmora
