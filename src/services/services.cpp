// The services library: the behaviour behind the commands, one module per area.
