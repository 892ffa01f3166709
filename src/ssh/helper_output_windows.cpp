#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include "ssh/helper_output.hpp"

namespace orvane::ssh {

// Windows has no signal for a reader that is gone (the write just fails); what needs doing is
// binary mode, so that the C runtime writes a line feed as it is and not as CR LF.
void prepare_helper_output() { ::_setmode(::_fileno(stdout), _O_BINARY); }

}  // namespace orvane::ssh
