// Security descriptors in the stand-in: what the program builds from SDDL
// text is kept as that text, so that a test can read which rights a folder
// was created with. Only the shape of the text is checked.
#include <cstring>
#include <string>

#include "platform/fault_rules.h"
#include "platform/kernel.h"

namespace kxp {
namespace {

constexpr char kMagic[8] = {'K', 'X', 'P', 'S', 'D', 'D', 'L', 0};

struct Descriptor {
  char magic[8];
  char sddl[1];  // NUL-terminated, allocated to length
};

// An owner, group, DACL or SACL part ("O:", "G:", "D:", "S:"), each at most
// once, with balanced parentheses around its entries.
bool ShapeIsRight(const char* text) {
  if (text == nullptr || text[0] == '\0') return false;
  int depth = 0;
  for (const char* c = text; *c; ++c) {
    if (*c == '(') ++depth;
    if (*c == ')' && --depth < 0) return false;
  }
  if (depth != 0) return false;
  return std::strchr("OGDS", text[0]) != nullptr && text[1] == ':';
}

}  // namespace

bool SecurityDescriptorText(const void* descriptor, std::string* sddl) {
  const auto* d = static_cast<const Descriptor*>(descriptor);
  if (d == nullptr || std::memcmp(d->magic, kMagic, sizeof kMagic) != 0) return false;
  *sddl = d->sddl;
  return true;
}

}  // namespace kxp

BOOL ConvertStringSecurityDescriptorToSecurityDescriptorA(LPCSTR text, DWORD revision,
                                                          PSECURITY_DESCRIPTOR* descriptor,
                                                          PULONG size) {
  if (descriptor == nullptr || revision != SDDL_REVISION_1 || !kxp::ShapeIsRight(text)) {
    kxp::SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (kxp::ShouldFailAndSet("ConvertStringSecurityDescriptorToSecurityDescriptorA", text))
    return FALSE;
  const size_t length = std::strlen(text);
  auto* d = static_cast<kxp::Descriptor*>(std::malloc(sizeof(kxp::Descriptor) + length));
  if (d == nullptr) {
    kxp::SetError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  std::memcpy(d->magic, kxp::kMagic, sizeof kxp::kMagic);
  std::memcpy(d->sddl, text, length + 1);
  *descriptor = d;
  if (size) *size = static_cast<ULONG>(sizeof(kxp::Descriptor) + length);
  return TRUE;
}

HLOCAL LocalFree(HLOCAL memory) {
  std::free(memory);
  return NULL;
}
