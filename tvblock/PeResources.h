// A resource's bytes in an executable image, found through its resource
// directory with every offset checked against the file. Portable C++.
#ifndef TVUN_TVBLOCK_PERESOURCES_H
#define TVUN_TVBLOCK_PERESOURCES_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace tvpack {

// The resource of that numbered type and id, its first language: the file
// offset and length of its bytes, which lie wholly inside the image.
bool FindResource(const std::string& image, uint32_t type, uint32_t id, size_t& offset, uint32_t& length);

}  // namespace tvpack

#endif
