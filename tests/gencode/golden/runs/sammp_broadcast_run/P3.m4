include(corvane.m4x)dnl
dnl

processor_(cpu,P3,sammp_broadcast_run,
`<timestamp>')

semaphores_(
  Semaphore_Thread_l0,
  Semaphore_Thread_b0)



thread_(link,l0,P3,P4)
  loadDnto_(P4,b0)
  loop_
  endloop_
  saveFrom_(P4,b0)
endthread_

thread_(bus,b0,P2,P1,P3)
  loadFrom_(P1,l0)
  loop_
    sync_(int,2,cpu,P1,P2)
  endloop_
  saveUpto_(P1,l0)
endthread_
main_
  spawn_thread_(l0)
  spawn_thread_(b0)
  loop_
  endloop_
  wait_endthread_(Semaphore_Thread_l0)
  wait_endthread_(Semaphore_Thread_b0)
endmain_
endprocessor_
