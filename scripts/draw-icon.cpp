// Draws the program's icon: a tree on a transparent ground, one 32x32 image
// in the standard 16-colour palette. The .ico it writes is committed; run
// this only to change the picture:
//   g++ -std=c++17 -o draw-icon scripts/draw-icon.cpp && ./draw-icon resources/kestova.ico
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

const int SIZE = 32;

// The 16 colours every display of the 4-bit era has, as BMP stores them
// (blue, green, red, reserved).
const uint8_t PALETTE[16][4] = {
    {0x00, 0x00, 0x00, 0}, {0x00, 0x00, 0x80, 0}, {0x00, 0x80, 0x00, 0}, {0x00, 0x80, 0x80, 0},
    {0x80, 0x00, 0x00, 0}, {0x80, 0x00, 0x80, 0}, {0x80, 0x80, 0x00, 0}, {0xC0, 0xC0, 0xC0, 0},
    {0x80, 0x80, 0x80, 0}, {0x00, 0x00, 0xFF, 0}, {0x00, 0xFF, 0x00, 0}, {0x00, 0xFF, 0xFF, 0},
    {0xFF, 0x00, 0x00, 0}, {0xFF, 0x00, 0xFF, 0}, {0xFF, 0xFF, 0x00, 0}, {0xFF, 0xFF, 0xFF, 0},
};
const int DARK_GREEN = 2;
const int OLIVE = 3;
const int BRIGHT_GREEN = 10;
const int CLEAR = -1;

// Pixels top row first; CLEAR is transparent.
int picture[SIZE][SIZE];

bool InCrown(int x, int y)
{
    // Three overlapping discs make a rounder, less regular crown than one.
    auto disc = [&](int cx, int cy, int r) {
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
    };
    return disc(16, 10, 9) || disc(10, 14, 6) || disc(22, 14, 6);
}

// A scattered, fixed choice of about one pixel in six, so that the picture
// is the same every run and shows no stripes.
bool Speckled(int x, int y)
{
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h % 6 == 0;
}

void Draw()
{
    for (auto& row : picture)
        for (int& pixel : row)
            pixel = CLEAR;

    // Trunk, widening towards the root.
    for (int y = 16; y <= 28; ++y) {
        const int half = y >= 26 ? 3 : 2;
        for (int x = 16 - half; x < 16 + half; ++x)
            picture[y][x] = OLIVE;
    }

    // Crown over the top of the trunk, speckled with light where leaves
    // catch the sun; a fixed pattern keeps the picture the same every run.
    for (int y = 0; y < SIZE; ++y)
        for (int x = 0; x < SIZE; ++x)
            if (InCrown(x, y))
                picture[y][x] = Speckled(x, y) ? BRIGHT_GREEN : DARK_GREEN;

    // Grass at the foot: a band with blades of uneven height.
    static const int BLADES[] = {1, 0, 2, 1, 0, 1, 2, 0, 1, 1, 0, 2, 1, 0, 1, 2,
                                 0, 1, 2, 1, 0, 1, 0, 2, 1, 0, 1, 2, 0, 1, 0, 1};
    for (int x = 2; x < SIZE - 2; ++x)
        for (int y = 29 - BLADES[x]; y <= 31; ++y)
            picture[y][x] = BRIGHT_GREEN;
}

void Put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(value & 0xFF);
    out.push_back((value >> 8) & 0xFF);
}

void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

std::vector<uint8_t> EncodeIcon()
{
    const uint32_t xorRow = SIZE / 2;               // 4 bits a pixel
    const uint32_t andRow = ((SIZE + 31) / 32) * 4; // 1 bit a pixel, in DWORDs
    const uint32_t imageSize = 40 + sizeof PALETTE + xorRow * SIZE + andRow * SIZE;

    std::vector<uint8_t> out;
    // ICONDIR: reserved, type 1 (icon), one image.
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, 1);
    // ICONDIRENTRY.
    out.push_back(SIZE);
    out.push_back(SIZE);
    out.push_back(16); // colours
    out.push_back(0);
    Put16(out, 1); // planes
    Put16(out, 4); // bits a pixel
    Put32(out, imageSize);
    Put32(out, 6 + 16);
    // BITMAPINFOHEADER; the height counts the colour and mask bitmaps.
    Put32(out, 40);
    Put32(out, SIZE);
    Put32(out, SIZE * 2);
    Put16(out, 1);
    Put16(out, 4);
    Put32(out, 0); // BI_RGB
    Put32(out, xorRow * SIZE + andRow * SIZE);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 16);
    Put32(out, 0);
    for (const auto& colour : PALETTE)
        out.insert(out.end(), colour, colour + 4);
    // Bitmaps are stored bottom row first.
    for (int y = SIZE - 1; y >= 0; --y)
        for (int x = 0; x < SIZE; x += 2) {
            const int left = picture[y][x] == CLEAR ? 0 : picture[y][x];
            const int right = picture[y][x + 1] == CLEAR ? 0 : picture[y][x + 1];
            out.push_back(uint8_t(left << 4 | right));
        }
    for (int y = SIZE - 1; y >= 0; --y)
        for (uint32_t byte = 0; byte < andRow; ++byte) {
            uint8_t bits = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = int(byte) * 8 + bit;
                if (x < SIZE && picture[y][x] == CLEAR)
                    bits |= uint8_t(0x80 >> bit);
            }
            out.push_back(bits);
        }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.ico\n", argv[0]);
        return 2;
    }
    Draw();
    const std::vector<uint8_t> icon = EncodeIcon();
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file || std::fwrite(icon.data(), 1, icon.size(), file) != icon.size() ||
        std::fclose(file) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
