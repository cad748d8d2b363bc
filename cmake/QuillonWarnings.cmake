# Warning flags for the project's own sources (not the framework's, which compile beside them).
set(QUILLON_WARNING_FLAGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers)
if(QUILLON_WARNINGS_AS_ERRORS)
    list(APPEND QUILLON_WARNING_FLAGS -Werror)
endif()
