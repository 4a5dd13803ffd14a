# KORVALIN_SANITIZE: empty, "address" (AddressSanitizer with UndefinedBehaviorSanitizer) or "thread".
set(KORVALIN_SANITIZE "" CACHE STRING "Sanitizer build: empty, address or thread")

if(KORVALIN_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
elseif(KORVALIN_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT KORVALIN_SANITIZE STREQUAL "")
    message(FATAL_ERROR "KORVALIN_SANITIZE must be empty, address or thread")
endif()
