// PNG files of raster bitmaps, for tests and the host.
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "device_context.h"
#include "win_file_replace.h"
#include "win_kernel.h"

namespace win::gdi {

namespace {
// The picture replaces the file through the one door: a read-only file is
// refused, and the target holds the old or the whole new picture.
bool WritePng(const BitmapObject& bmp, const char* winPath) {
  // An empty or negative size is refused before the file is opened, so the target is never
  // touched.
  if (bmp.width <= 0 || bmp.height <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  win::files::Replacement file;
  if (!file.Begin(winPath)) return false;
  FILE* f = file.Stream();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Volatile so that its value is still reliable when a libpng error longjmps back to the setjmp
  // below.
  volatile bool ok = false;
  std::vector<png_byte> row(size_t(bmp.width) * 3);
  // On a libpng error, setjmp returns nonzero here, so ok stays false and the code falls through
  // to cleanup.
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(bmp.width), png_uint_32(bmp.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < bmp.height; ++y) {
      const Pixel* src = bmp.Row(y);
      for (int32_t x = 0; x < bmp.width; ++x) {
        // Each Pixel holds red in bits 16-23, green in 8-15 and blue in 0-7, and the top byte is
        // dropped. For example, 0x00C80000 gives 200, 0, 0.
        row[size_t(x) * 3] = png_byte(src[x] >> 16);
        row[size_t(x) * 3 + 1] = png_byte(src[x] >> 8);
        row[size_t(x) * 3 + 2] = png_byte(src[x]);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  // Runs on both success and failure, and passes null for any struct that was never created.
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  if (!ok) {
    file.Abandon();
    SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  return file.Commit();
}
}  // namespace

bool SaveBitmapPng(HBITMAP bitmap, const char* winPath) {
  auto bmp = Lookup<BitmapObject>(bitmap, OBJ_BITMAP);
  if (!bmp || !winPath) return false;
  return WritePng(*bmp, winPath);
}

bool SaveBitmapPng(HDC dc, const char* winPath) {
  auto d = Lookup<DeviceContext>(dc, OBJ_DC);
  // Only a device context whose device has a raster bitmap can be saved.
  if (!d || !winPath || !d->device() || !d->device()->Raster()) return false;
  return WritePng(*d->device()->Raster(), winPath);
}

}  // namespace win::gdi
