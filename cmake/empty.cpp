// A static library needs one source of its own; its content is its resources.
