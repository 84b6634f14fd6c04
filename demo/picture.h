// Saving the drawing area as a picture file, shared by the demo's 'p' key and the renderer.
//
// A picture never appears half-written under its name: its bytes go to a temporary file beside
// the target, which takes the target's name only once every byte is written. A failed write, a
// file size limit or an ending signal removes the temporary and whatever else this run created,
// and nothing more.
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

// Call once at start-up. SIGXFSZ is ignored, so that a write past the file size limit fails
// with EFBIG and is reported like any failed write instead of ending the process. SIGINT,
// SIGTERM, SIGHUP, SIGQUIT and SIGABRT first remove the files of every save in progress and say
// so in one line on standard error, then end the process as they would have. The first thread
// into the handler does that; any other thread a signal reaches meanwhile (several threads may
// abort at once) waits for the end. A signal ignored at start (nohup, a background job) stays
// ignored.
void install_picture_signals();

// A few pictures at once (the renderer's outputs), committed all or none: each is begun, then
// written, and only once every one is written do they all take their names. open_picture checks
// the target and creates the temporary, so that a place that cannot be written is refused before
// any work is done for it: a regular file or a new name is written through a temporary and
// renamed into place; a symlink is followed (it stays, and its target gets the picture); a
// character device (/dev/full, a terminal) is written directly, at the commit. Anything else (a
// folder, a FIFO, a socket) is refused at once. The temporary is given `reserve` bytes at once
// (the most the picture can take), so that a full disk or a file size limit is found before
// the work, not after it. A signal's line names the unfinished pictures: lead, their `shown`
// names, ": interrupted by SIGTERM". Returns the picture's number, or -1 with why set to the
// reason (strerror's text or "not a regular file").
int open_picture(const std::string& path, const std::string& lead, const std::string& shown, size_t reserve,
                 std::string& why);
// Writes the bytes of a picture open_picture began into its temporary (a device's are kept for
// the commit). On failure the picture is given up and why says what failed.
bool write_picture(int picture, const std::string& bytes, std::string& why);
// Puts every written picture in place: the devices written, then the temporaries renamed, an
// existing file's permissions kept. Returns -1, or the number of the picture that failed, with
// why set; a failure before the renames leaves every target as it was.
int commit_pictures(std::string& why);
// Whether two output paths name one file: the same file once symlinks are followed, or the same
// name in the same folder, however each is spelt.
bool same_picture_file(const std::string& a, const std::string& b);
// Gives up every picture begun and not finished: their temporaries go, their targets stay as they
// were. Pictures already finished stay.
void discard_pictures();

// Saves RGB rows (top row first) as STEM N.png in the working folder, N the first number from
// 1 with no such file. The name is reserved by creating it exclusively, so that a file of that
// name made meanwhile (another program saving into the same folder) is never overwritten: that
// number is taken and the next tried. The finished picture then replaces the empty reservation.
// name is set to the file's name in both outcomes; on failure nothing of this call remains and
// why says what failed. lead begins the line a signal prints, as for open_picture.
bool save_numbered_png(const std::string& stem, int w, int h, const std::vector<unsigned char>& rgb,
                       const std::string& lead, std::string& name, std::string& why);
