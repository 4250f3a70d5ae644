// vost/gzip.hpp - gzip (RFC 1952): members read checked or as they stand, and written
// The whole of gzip in one include:
//   vost/gzip/reader.hpp   vost::gzip: extract() decodes and verifies every member of an input
//                          held in memory or in a file (a gzip::status for each failure),
//                          decompress() the first member unchecked; gzip_reader: every member of
//                          a file, a buffer or a source function, checked, handed out in pieces in
//                          fixed memory
//   vost/gzip/writer.hpp   gzip_compress(), gzip_compress_bound(): one member into memory;
//                          gzip_save(): one member to a file through a temporary; gzip_writer: one
//                          member to a file as the data arrives, in bounded memory
// Both rest on vost/inflate.hpp and vost/deflate.hpp, and the member header code of
// vost/detail/gzip/ (reader.hpp, writer.hpp).
#ifndef VOST_GZIP_HPP
#define VOST_GZIP_HPP

#include "vost/gzip/reader.hpp"
#include "vost/gzip/writer.hpp"

#endif
