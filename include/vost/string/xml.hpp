// vost/string/xml.hpp - XML document model, character-data decoding and a document parser
// The whole XML part of vost in one include:
//   vost/string/xml/element.hpp  xml_element and xml_attribute, the tree of a document, with
//                                the decoding of their raw text (parse(), text()), and xml_error
//   vost/string/xml/decode.hpp   the decoders behind parse() and text()
//   vost/string/xml/parse.hpp    xml_parse() and xml_load(), which build a tree from a document
// Each header states its own contract.
#ifndef VOST_STRING_XML_HPP
#define VOST_STRING_XML_HPP

#include "vost/string/xml/decode.hpp"
#include "vost/string/xml/element.hpp"
#include "vost/string/xml/parse.hpp"

#endif
