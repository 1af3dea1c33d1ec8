/*
 * Builds photo paths from a folder and a product's object id, and stores, deletes and sends the
 * two files kept there. Storing takes two steps: preparePhoto makes the scaled copy in memory,
 * then PhotoReplacement writes both files and install() puts them in place. Sending reads a whole
 * file before it puts anything into the reply.
 */
#include "server/protocol/commands/product_photos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "schema/photo.h"
#include "link/message/message.h"
#include "server/protocol/server_files.h"

namespace {

std::string photoFolderIn(const std::string& folder) { return fileInFolder(folder, "photo"); }

}  // namespace

std::string photoFileName(std::int32_t product, bool small) {
  return std::to_string(product) + (small ? "S.jpg" : ".jpg");
}

std::string photoPathIn(const std::string& folder, std::int32_t product, bool small) {
  return fileInFolder(photoFolderIn(folder), photoFileName(product, small));
}

std::string photoPath(const WWWconnection& con, std::int32_t product, bool small) {
  return photoPathIn(workingFolder(con), product, small);
}

std::optional<PreparedPhoto> preparePhoto(std::string_view bytes) {
  // small starts as a full copy because the resize works in place; original stays a view, so the
  // caller's bytes must outlive the result.
  PreparedPhoto photo{bytes, std::string(bytes)};
  if (!resizeJpegToWidth(productThumbnailWidth, photo.small)) return std::nullopt;
  return photo;
}

PhotoReplacement::PhotoReplacement(const std::string& folder, std::int32_t product, const PreparedPhoto& photo) {
  std::error_code error;
  std::filesystem::create_directories(photoFolderIn(folder), error);
  if (error) throw std::system_error(error, "making " + photoFolderIn(folder));
  // Both complete before either replaces its file.
  original_ = std::make_unique<FileReplacement>(photoPathIn(folder, product, false), photo.original);
  small_ = std::make_unique<FileReplacement>(photoPathIn(folder, product, true), photo.small);
}

// Defined here because the header only forward-declares FileReplacement, and unique_ptr needs the
// complete type to delete it.
PhotoReplacement::~PhotoReplacement() = default;

void PhotoReplacement::install() {
  original_->install();
  small_->install();
}

void storePhoto(const WWWconnection& con, std::int32_t product, const PreparedPhoto& photo) {
  PhotoReplacement(workingFolder(con), product, photo).install();
}

void deletePhoto(const WWWconnection& con, std::int32_t product) {
  for (bool small : {false, true}) {
    std::error_code ignored;
    // The error_code overload does not throw, so a missing full photo does not keep the small one
    // from being removed.
    std::filesystem::remove(photoPath(con, product, small), ignored);
  }
}

void putPhotoBlock(WWWconnection& con, const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    putValue(con, std::int32_t{0});
    return;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // Read whole before the size is put, so a failed read throws with no part of the block in the
  // reply.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + path);
  // The size goes out as an int32, so 2147483647 bytes is the most a block can announce.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::runtime_error("photo too large: " + path);
  }
  putValue(con, static_cast<std::int32_t>(bytes.size()));
  putBytes(con, bytes.data(), bytes.size());
}
