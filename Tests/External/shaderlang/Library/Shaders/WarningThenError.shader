#LINE 1
#warning Parse error: syntax error
#LINE 1
}
