# One switch selects the sanitizer set for the whole tree.
if(VC_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(VC_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT VC_SANITIZE STREQUAL "")
    message(FATAL_ERROR "VC_SANITIZE must be empty, 'address' or 'thread'")
endif()
