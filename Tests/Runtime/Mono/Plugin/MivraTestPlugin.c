/* A native plug-in that the test game imports by name. */
int MivraTestPluginAnswer(void)
{
    return 42;
}
