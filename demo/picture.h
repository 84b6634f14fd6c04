// Saving the drawing area as a picture file, shared by the demo's 'p' key and the renderer.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

// The back buffer's rectangle from (x, y), w x h pixels, as RGB rows, top row first. Pack
// alignment and the read buffer are put back as they were.
std::vector<unsigned char> read_back_buffer(int x, int y, int w, int h);
// RGB rows, top row first, as the bytes of a PNG file; empty if the encoder fails.
std::string encode_png(int w, int h, const std::vector<unsigned char>& rgb);
// Writes every byte, retrying interrupted writes. On failure returns false with errno set (EIO
// for a write that took nothing).
bool write_all(int fd, const std::string& bytes);
// Removes path only while it is still the regular file that made describes (the one this program
// created): whatever has taken its place since, a symlink or another file, stays.
void remove_if_still(const std::string& path, const struct stat& made);
