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

// "SSE2", "AVX2" or "AVX-512".
const char* simdLevelName (SimdLevel level) noexcept;
} // namespace velmora
