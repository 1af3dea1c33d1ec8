#pragma once
// The product photos the server keeps in the folder "photo" under its
// working folder, named after the product's object id in decimal:
//
//   photo/<object id>.jpg    the picture as the till sent it
//   photo/<object id>S.jpg   a copy productThumbnailWidth pixels wide
//
// A photo from a request is checked and scaled before anything of the
// request is stored (preparePhoto), so a damaged or oversized picture
// refuses the request instead of failing after the product was committed.
// Both files are replaced by renaming complete files over them: a reader
// sees the old picture or the new one, never half of one.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class FileReplacement;
class WWWconnection;

// The path of the product's picture (small: the scaled copy), in the
// serving server's working folder or in a given one.
std::string photoPath(const WWWconnection& con, std::int32_t product, bool small);
std::string photoPathIn(const std::string& workingFolder, std::int32_t product, bool small);
// The file name alone: "<object id>.jpg" or "<object id>S.jpg".
std::string photoFileName(std::int32_t product, bool small);

// A photo read from a request and found to be a whole JPEG picture; the
// original bytes point into the request.
struct PreparedPhoto {
  std::string_view original;
  std::string small;
};

// Scales bytes to the small width; nullopt when they are not a whole JPEG
// picture within the pixel limit.
std::optional<PreparedPhoto> preparePhoto(std::string_view bytes);

// Both files of a product written complete beside the ones they replace
// (the folder is made when missing); install() then renames them over the
// old ones, the full photo first. A caller that must not hold a lock while
// the disk writes makes this first and installs under the lock. Not
// installed, the new files are removed. Failures throw std::system_error,
// leaving the files that were there.
class PhotoReplacement {
 public:
  PhotoReplacement(const std::string& workingFolder, std::int32_t product, const PreparedPhoto& photo);
  ~PhotoReplacement();
  PhotoReplacement(const PhotoReplacement&) = delete;
  PhotoReplacement& operator=(const PhotoReplacement&) = delete;
  void install();

 private:
  std::unique_ptr<FileReplacement> original_;
  std::unique_ptr<FileReplacement> small_;
};

// Writes both files of the product at once (PhotoReplacement).
void storePhoto(const WWWconnection& con, std::int32_t product, const PreparedPhoto& photo);

// Deletes both files of the product where they exist.
void deletePhoto(const WWWconnection& con, std::int32_t product);

// Puts the photo block of the file: [int32 size][bytes], or [int32 0] when
// there is no such file. A file that exists but cannot be read throws.
void putPhotoBlock(WWWconnection& con, const std::string& path);
