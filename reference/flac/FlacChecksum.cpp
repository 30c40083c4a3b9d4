#include "reference/flac/FlacChecksum.h"

#include <array>

namespace
{
    // x^16 + x^15 + x^2 + 1. Powers of x come back to one after this many steps, so a value
    // is brought back any distance by one multiplication with a power from a table.
    constexpr uint32_t polynomial = 0x18005;
    constexpr int order = 32767;

    uint16_t multiply (uint16_t a, uint16_t b) noexcept
    {
        uint32_t product = 0;

        for (int i = 0; i < 16; ++i)
            if ((b >> i) & 1)
                product ^= (uint32_t) a << i;

        for (int i = 30; i >= 16; --i)
            if ((product >> i) & 1)
                product ^= polynomial << (i - 16);

        return (uint16_t) product;
    }

    struct Tables
    {
        std::array<uint16_t, 256> bytes {};
        std::array<uint16_t, order> powers {};   // x^k

        Tables() noexcept
        {
            for (uint32_t b = 0; b < 256; ++b)
            {
                uint32_t crc = b << 8;

                for (int bit = 0; bit < 8; ++bit)
                    crc = (crc & 0x8000) != 0 ? (crc << 1) ^ polynomial : crc << 1;

                bytes[b] = (uint16_t) crc;
            }

            powers[0] = 1;

            for (int k = 1; k < order; ++k)
                powers[(size_t) k] = multiply (powers[(size_t) k - 1], 2);
        }
    };

    const Tables& tables() noexcept
    {
        static const Tables t;
        return t;
    }
}

uint16_t FlacChecksum::update (uint16_t crc, const uint8_t* bytes, size_t size) noexcept
{
    const auto& table = tables().bytes;

    for (size_t i = 0; i < size; ++i)
        crc = (uint16_t) ((crc << 8) ^ table[(size_t) ((crc >> 8) ^ bytes[i])]);

    return crc;
}

uint16_t FlacChecksum::atStart (uint16_t crc, juce::int64 count) noexcept
{
    // Times x^(-8 count).
    const auto back = (int) ((order - (8 * (count % order)) % order) % order);
    return multiply (crc, tables().powers[(size_t) back]);
}
